// The program under a real window manager (openbox) on Xvfb: what a bare X
// server never shows, stacking and the focus handed back when a window goes.
#include "testsupport.h"
#include "x11session.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

QString xprop(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xprop"), arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The window ids in xprop's "NAME(WINDOW): window id # 0x400006, 0x400014".
QList<qulonglong> windowIds(const QString &property)
{
    QList<qulonglong> ids;
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-f]+"));
    for (const QRegularExpressionMatch &match : hex.globalMatch(property))
        ids.append(match.captured().toULongLong(nullptr, 16));
    return ids;
}

qulonglong transientFor(const QString &window)
{
    const QList<qulonglong> ids = windowIds(xprop({QStringLiteral("-id"), window, QStringLiteral("WM_TRANSIENT_FOR")}));
    return ids.isEmpty() ? 0 : ids.first();
}

// The managed windows, bottom first.
QList<qulonglong> stacking()
{
    return windowIds(xprop({QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")}));
}

qulonglong activeWindow()
{
    const QList<qulonglong> ids = windowIds(xprop({QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")}));
    return ids.isEmpty() ? 0 : ids.first();
}

bool isAbove(const QString &upper, const QString &lower)
{
    const QList<qulonglong> order = stacking();
    const qsizetype up = order.indexOf(upper.toULongLong());
    const qsizetype low = order.indexOf(lower.toULongLong());
    return up >= 0 && low >= 0 && up > low;
}

class UnderAWindowManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            GTEST_SKIP() << "openbox is not installed (scripts/install-deps installs it)";
        // A configuration of its own, so the developer's does not apply.
        windowManager.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        windowManager.setProcessEnvironment(environment);
        // The last test's window manager leaves its mark on the root window:
        // without this, the next program could map its window while the new
        // one is still starting, and the window would stay unmapped.
        xprop({QStringLiteral("-root"), QStringLiteral("-remove"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        ASSERT_TRUE(windowManager.waitForStarted());
        ASSERT_TRUE(waitUntil([] {
            return xprop({QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}).contains(u'#');
        })) << "openbox did not take the display";
    }

    void TearDown() override
    {
        windowManager.terminate();
        windowManager.waitForFinished();
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    QProcess windowManager;
};

TEST_F(UnderAWindowManager, AboutBoxStaysAboveTheFrameAndClosingItKeepsTheActiveDocument)
{
    for (const char *name : {"a.htm", "b.htm", "c.htm"})
        writeBytes(path(QLatin1String(name)), QByteArray(name, 1));
    X11Session session(dir.path(), {QStringLiteral("a.htm"), QStringLiteral("b.htm"), QStringLiteral("c.htm")});
    ASSERT_TRUE(session.started());
    const QString frame = session.frameWindow();

    // From c.htm on to a.htm, the first of three.
    session.keys(QStringLiteral("ctrl+F6"));
    // The Colours button of the toolbar.
    X11Session::xdotool({"mousemove", "--window", frame, "276", "33", "click", "1"});
    const QString mixer = session.waitForWindow(QStringLiteral("Colors"));
    ASSERT_FALSE(mixer.isEmpty());
    session.focus(frame);
    session.keys(QStringLiteral("alt+a"));
    const QString about = session.waitForWindow(QStringLiteral("ORVANE - About"));
    ASSERT_FALSE(about.isEmpty());
    EXPECT_EQ(transientFor(about), frame.toULongLong());
    EXPECT_EQ(transientFor(mixer), frame.toULongLong());

    // A click on the greyed frame, away from both: the window manager makes
    // the frame active, yet keeps it below them.
    X11Session::xdotool({"mousemove", "--window", frame, "30", "700", "click", "1"});
    EXPECT_TRUE(waitUntil([&] { return activeWindow() == frame.toULongLong(); }));
    EXPECT_TRUE(isAbove(about, frame));
    EXPECT_TRUE(isAbove(mixer, frame));

    // OK is the next control after the notice.
    session.focus(about);
    session.keys(QStringLiteral("Tab Return"));
    ASSERT_TRUE(waitUntil([&] {
        return X11Session::xdotool({"search", "--onlyvisible", "--name", "^ORVANE - About$"}).isEmpty();
    }));
    session.focus(frame);
    session.type(QStringLiteral("Z"));
    session.keys(QStringLiteral("ctrl+s"));
    EXPECT_TRUE(waitUntil([&] { return readBytes(path("a.htm")) == "Za"; })) << readBytes(path("a.htm")).toStdString();
    EXPECT_EQ(readBytes(path("b.htm")), "b");
    EXPECT_EQ(readBytes(path("c.htm")), "c");
}

// Enter held on the colour dialog's OK a little past the keyboard's repeat
// delay: the dialog takes the press and goes; the repeats that follow reach
// the document, which must not take them as line breaks of its own.
TEST_F(UnderAWindowManager, EnterHeldOnTheColourDialogPastesTheCodeAndNothingElse)
{
    QByteArray sheet = "/* style */\n";
    for (int i = 1; i <= 18; ++i)
        sheet += ".c" + QByteArray::number(i) + " { margin: " + QByteArray::number(i) + "px; }\n";
    sheet += ".box {\n  color: #761596;\n  padding: 0;\n}\n";
    writeBytes(path("style.css"), sheet);
    X11Session session(dir.path(), {QStringLiteral("style.css")});
    ASSERT_TRUE(session.started());
    const QString frame = session.frameWindow();

    // The colour code of line 21 selected from the go-to-line bar.
    session.keys(QStringLiteral("ctrl+g"));
    session.type(QStringLiteral("21:10"));
    session.keys(QStringLiteral("Return"));
    session.keys(QStringLiteral("shift+Right shift+Right shift+Right shift+Right shift+Right shift+Right shift+Right"));
    X11Session::xdotool({"mousemove", "--window", frame, "276", "33", "click", "1"});
    const QString mixer = session.waitForWindow(QStringLiteral("Colors"));
    ASSERT_FALSE(mixer.isEmpty());
    session.focus(mixer);
    X11Session::xdotool({"keydown", "Return"});
    QThread::msleep(1500);
    X11Session::xdotool({"keyup", "Return"});
    ASSERT_TRUE(waitUntil([&] {
        return X11Session::xdotool({"search", "--onlyvisible", "--name", "^Colors$"}).isEmpty();
    }));

    session.focus(frame);
    session.keys(QStringLiteral("ctrl+s"));
    ASSERT_TRUE(waitUntil([&] { return readBytes(path("style.css")) != sheet; }));
    const QByteArray saved = readBytes(path("style.css"));
    const qsizetype code = sheet.indexOf("#761596");
    EXPECT_EQ(saved.size(), sheet.size()) << saved.toStdString();
    EXPECT_EQ(saved.left(code), sheet.left(code));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^#[0-9A-F]{6}$")).match(QString::fromLatin1(saved.mid(code, 7))).hasMatch())
        << saved.toStdString();
    EXPECT_EQ(saved.mid(code + 7), sheet.mid(code + 7));

    // One undo step takes the code back.
    session.keys(QStringLiteral("ctrl+z ctrl+s"));
    EXPECT_TRUE(waitUntil([&] { return readBytes(path("style.css")) == sheet; })) << readBytes(path("style.css")).toStdString();
}

} // namespace
