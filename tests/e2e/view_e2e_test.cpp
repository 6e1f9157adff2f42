// The Text menu's "Syntax colours" and "Line numbers" and the frame's status
// bar, through the real program on an X display with real keys: what the
// window shows is read back from screenshots.
#include "x11session.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QImage screenshot(const QString &window, const QString &name)
{
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(window.toULongLong()).toImage();
    image.save(QDir::current().filePath(name));
    return image;
}

// Pixels in a colour of their own, not a shade of grey.
int colouredPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.hsvSaturation() > 100 && pixel.value() > 40)
                ++count;
        }
    }
    return count;
}

int differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    }
    return count;
}

// The status bar's strip along the frame's bottom edge.
QImage statusStrip(const QImage &frame)
{
    return frame.copy(frame.width() / 3, frame.height() - 16, frame.width() * 2 / 3, 12);
}

bool isBlank(const QImage &image)
{
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first)
                return false;
        }
    }
    return true;
}

class ViewOnX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without the page's checks, which would mark the new document's
        // missing doctype a moment after the start, and without spelling,
        // whose note on a locale without a dictionary would show in the
        // status bar: either would change what is compared.
        ASSERT_TRUE(QDir().mkpath(config.filePath(QStringLiteral("orvane-html"))));
        QFile settings(config.filePath(QStringLiteral("orvane-html/settings.ini")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[markup]\ncheckWhileTyping=false\ncheckSpelling=false\n");
        settings.close();
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        session = std::make_unique<X11Session>(dir.path(), QStringList(), environment);
        ASSERT_TRUE(session->started());
        frame = session->frameWindow();
    }
    QImage shot(const QString &name) const { return screenshot(frame, name); }

    QTemporaryDir dir;
    QTemporaryDir config;
    std::unique_ptr<X11Session> session;
    QString frame;
};

TEST_F(ViewOnX11, SyntaxColoursAndLineNumbersSwitchFromTheTextMenu)
{
    waitUntil([&] { return colouredPixels(shot("view-coloured.png")) > 0; });
    const QImage coloured = shot("view-coloured.png");
    const int colouredCount = colouredPixels(coloured);

    session->keys(QStringLiteral("alt+t s"));
    // The toolbar's icons keep their colours; the text loses its own.
    EXPECT_TRUE(waitUntil([&] { return colouredPixels(shot("view-plain.png")) < colouredCount - 100; }))
        << colouredCount << " coloured pixels before, " << colouredPixels(shot("view-plain.png")) << " after";
    session->keys(QStringLiteral("alt+t s"));
    EXPECT_TRUE(waitUntil([&] { return colouredPixels(shot("view-coloured-again.png")) == colouredCount; }));

    session->keys(QStringLiteral("alt+t l"));
    // The text moves left into the gutter's place: far more changes than a
    // blinking caret.
    EXPECT_TRUE(waitUntil([&] { return differingPixels(shot("view-no-numbers.png"), coloured) > 500; }));
    session->keys(QStringLiteral("alt+t l"));
    EXPECT_TRUE(waitUntil([&] { return differingPixels(shot("view-numbers-again.png"), coloured) < 100; }));
}

TEST_F(ViewOnX11, TheStatusBarFollowsTheCaretAndIsEmptyWithoutADocument)
{
    QImage before;
    ASSERT_TRUE(waitUntil([&] {
        before = statusStrip(shot("status-start.png"));
        return !isBlank(before);
    }));
    session->keys(QStringLiteral("ctrl+Home"));
    EXPECT_TRUE(waitUntil([&] { return differingPixels(statusStrip(shot("status-home.png")), before) > 0; }));
    const QImage home = statusStrip(shot("status-home.png"));
    session->keys(QStringLiteral("shift+End"));
    EXPECT_TRUE(waitUntil([&] { return differingPixels(statusStrip(shot("status-selection.png")), home) > 0; }));

    // The start-up document is unmodified: Close asks nothing.
    session->keys(QStringLiteral("alt+f c"));
    EXPECT_TRUE(waitUntil([&] { return isBlank(statusStrip(shot("status-no-document.png"))); }));
}

} // namespace
