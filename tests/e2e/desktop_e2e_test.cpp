// The program under a real window manager (openbox) in a dark theme, a
// larger font and twice the scale: the fixed-size dialogs tell the window
// manager so (no maximise, no resize), hold their controls, and a screenshot
// of each is kept in the build folder for a look.
#include "x11session.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The window manager of this display, for as long as the test runs.
class WindowManager {
public:
    WindowManager()
    {
        process_.start(QStringLiteral("openbox"), {});
        process_.waitForStarted();
        running_ = waitUntil([] {
            return runTool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains(QLatin1String("window id"));
        });
    }
    // openbox leaves its check window's id on the root window: without it
    // gone, the next one would seem to run before it has taken the display,
    // and a window mapped in that moment is never shown.
    ~WindowManager()
    {
        process_.terminate();
        process_.waitForFinished();
        runTool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-remove"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    }
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;
    bool running() const { return running_; }

private:
    QProcess process_;
    bool running_ = false;
};

QString allowedActions(const QString &window)
{
    QString actions;
    // The window manager sets them once it has taken the window on.
    waitUntil([&] {
        actions = runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_ALLOWED_ACTIONS")});
        return actions.contains(QLatin1String("_NET_WM_ACTION_CLOSE"));
    });
    return actions;
}

struct Desktop {
    const char *name;
    const char *scale;
    const char *fontDpi;
};

class OnTheDesktop : public ::testing::TestWithParam<Desktop> {};

TEST_P(OnTheDesktop, FixedSizeDialogsSaySoAndHoldTheirControls)
{
    const Desktop &desktop = GetParam();
    WindowManager manager;
    ASSERT_TRUE(manager.running()) << "openbox did not start";
    QTemporaryDir dir;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QT_STYLE_OVERRIDE"), QStringLiteral("Adwaita-Dark"));
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QLatin1String(desktop.scale));
    environment.insert(QStringLiteral("QT_FONT_DPI"), QLatin1String(desktop.fontDpi));
    X11Session session(dir.path(), {}, environment);
    ASSERT_TRUE(session.started());
    const int scale = QByteArray(desktop.scale).toInt();

    session.focus(session.frameWindow());
    session.type(QStringLiteral("x"));
    session.keys(QStringLiteral("ctrl+F4"));
    const QString question = session.waitForWindow(QStringLiteral("Confirm"));
    ASSERT_FALSE(question.isEmpty());
    QGuiApplication::primaryScreen()
        ->grabWindow(question.toULongLong())
        .toImage()
        .save(QDir::current().filePath(QStringLiteral("desktop-%1-confirm.png").arg(QLatin1String(desktop.name))));
    const QString questionActions = allowedActions(question);
    for (const char *action : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"})
        EXPECT_FALSE(questionActions.contains(QLatin1String(action))) << "question box: " << action;
    session.focus(question);
    session.keys(QStringLiteral("Escape"));
    ASSERT_TRUE(waitUntil([&] {
        return X11Session::xdotool({"search", "--onlyvisible", "--name", "^Confirm$"}).isEmpty();
    }));
    session.focus(session.frameWindow());

    session.keys(QStringLiteral("alt+a"));
    const QString about = session.waitForWindow(QStringLiteral("ORVANE - About"));
    ASSERT_FALSE(about.isEmpty());
    const QSize aboutSize = X11Session::windowSize(about);
    EXPECT_GE(aboutSize.width(), 385 * scale);
    EXPECT_GE(aboutSize.height(), 266 * scale);
    const QImage aboutShot = QGuiApplication::primaryScreen()->grabWindow(about.toULongLong()).toImage();
    aboutShot.save(QDir::current().filePath(QStringLiteral("desktop-%1-about.png").arg(QLatin1String(desktop.name))));
    const QString aboutActions = allowedActions(about);
    for (const char *action : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"})
        EXPECT_FALSE(aboutActions.contains(QLatin1String(action))) << "About box: " << action;
    // Tab takes the focus from the notice to OK.
    session.focus(about);
    session.keys(QStringLiteral("Tab Return"));
    ASSERT_TRUE(waitUntil([&] {
        return X11Session::xdotool({"search", "--onlyvisible", "--name", "^ORVANE - About$"}).isEmpty();
    }));

    EXPECT_TRUE(session.isRunning());
}

INSTANTIATE_TEST_SUITE_P(Looks, OnTheDesktop,
                         ::testing::Values(Desktop{"DarkTheme", "1", "96"}, Desktop{"LargerFont", "1", "144"},
                                           Desktop{"TwiceTheScale", "2", "96"}),
                         [](const ::testing::TestParamInfo<Desktop> &info) { return std::string(info.param.name); });

} // namespace
