// The program at twice the scale, as on a high-density screen: the fixed-size
// dialogs grow with it and still hold their controls, and a screenshot of
// each is kept in the build folder for a look.
#include "x11session.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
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

// Whether something is drawn in `area`: more than one colour.
bool isDrawn(const QImage &image, const QRect &area)
{
    const QRgb first = image.pixel(area.topLeft());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

TEST(HighDensity, DialogsScaleWithTheirControls)
{
    QTemporaryDir dir;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    X11Session session(dir.path(), {}, environment);
    ASSERT_TRUE(session.started());
    const QString frame = session.frameWindow();

    // The Colours button, at twice its place on the toolbar.
    X11Session::xdotool({"mousemove", "--window", frame, "552", "66", "click", "1"});
    const QString mixer = session.waitForWindow(QStringLiteral("Colors"));
    ASSERT_FALSE(mixer.isEmpty());
    EXPECT_EQ(X11Session::windowSize(mixer), QSize(2 * 197, 2 * 422));
    const QImage colours = screenshot(mixer, QStringLiteral("hidpi-colours.png"));
    ASSERT_EQ(colours.size(), QSize(2 * 197, 2 * 422));
    // OK and Cancel along the bottom, the palette and the preview swatch.
    EXPECT_TRUE(isDrawn(colours, QRect(16, 784, 178, 50)));
    EXPECT_TRUE(isDrawn(colours, QRect(208, 784, 182, 50)));
    EXPECT_TRUE(isDrawn(colours, QRect(16, 528, 200, 200)));

    const QImage toolbar = screenshot(frame, QStringLiteral("hidpi-frame.png"));
    // The thirteen toolbar buttons, each drawn at the doubled size.
    for (int left : {0, 23, 46, 72, 95, 121, 144, 167, 190, 216, 239, 265, 291})
        EXPECT_TRUE(isDrawn(toolbar, QRect(2 * left + 8, 2 * 2 + 8 + 40, 30, 28))) << left;
}

} // namespace
