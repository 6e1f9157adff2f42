// The program as a native Wayland client of weston, the reference compositor.
// Weston runs with its X11 back end on the test's own Xvfb display: its
// headless back end has no input devices, and this one takes real clicks and
// keys (xdotool) on its output window and shows what it composited. Where the
// windows went is asked of weston itself (its scene graph, through the debug
// protocol), since a Wayland client never learns its own position.
#include "testsupport.h"
#include "x11session.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>

#include <gtest/gtest.h>

namespace {

const QString kSocket = QStringLiteral("orvane-test-wayland");
constexpr QSize kOutputSize(1024, 768);
// The title bar and border Qt draws around each window on weston, which
// decorates none itself: 30 pixels above the contents, 3 at the other sides.
constexpr int kTitleBar = 30;
constexpr int kBorder = 3;

// A mapped window as weston's scene graph lists it, topmost first.
struct View {
    QString title;
    QRect area;
};

class WaylandSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *tool : {"weston", "weston-debug"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed (scripts/install-deps installs it)";
        }
        ASSERT_TRUE(runtimeDir.isValid());
        ASSERT_TRUE(QFile::setPermissions(runtimeDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), kSocket);

        // --debug lets weston-debug read the scene graph; --idle-time=0 keeps
        // the screen from locking while the test runs.
        const QString log = runtimeDir.filePath(QStringLiteral("weston.log"));
        compositor.setProcessEnvironment(environment);
        compositor.setProcessChannelMode(QProcess::MergedChannels);
        compositor.start(QStringLiteral("weston"),
                         {QStringLiteral("--backend=x11-backend.so"), QStringLiteral("--use-pixman"),
                          QStringLiteral("--width=%1").arg(kOutputSize.width()),
                          QStringLiteral("--height=%1").arg(kOutputSize.height()),
                          QStringLiteral("--socket=") + kSocket, QStringLiteral("--no-config"),
                          QStringLiteral("--idle-time=0"), QStringLiteral("--debug"), QStringLiteral("--log=") + log});
        const auto running = [&] {
            return compositor.state() != QProcess::NotRunning && !compositor.waitForFinished(0);
        };
        const bool up = compositor.waitForStarted()
            && waitUntil([&] { return !running() || !outputWindow().isEmpty(); }) && running();
        if (!up) {
            QFile file(log);
            const QByteArray said = compositor.error() == QProcess::FailedToStart
                ? compositor.errorString().toUtf8()
                : compositor.readAll() + (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
            GTEST_SKIP() << "weston cannot start here: " << said.right(2000).toStdString();
        }
        output = outputWindow();
        X11Session::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), output});
        // Weston's window opened under the X pointer, so weston has not seen
        // it come in: out of the window first, and every move is an entry.
        X11Session::xdotool({QStringLiteral("mousemove"), QString::number(kOutputSize.width() + 100),
                             QString::number(kOutputSize.height() + 100)});
    }

    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
        if (compositor.state() != QProcess::NotRunning) {
            compositor.terminate();
            if (!compositor.waitForFinished())
                compositor.kill();
        }
    }

    // The X window weston shows its output in; empty until it is mapped.
    static QString outputWindow()
    {
        QProcess xwininfo;
        xwininfo.start(QStringLiteral("xwininfo"),
                       {QStringLiteral("-name"), QStringLiteral("Weston Compositor - screen0"), QStringLiteral("-int")});
        xwininfo.waitForFinished(10000);
        static const QRegularExpression id(QStringLiteral("Window id: (\\d+)"));
        return id.match(QString::fromUtf8(xwininfo.readAllStandardOutput())).captured(1);
    }

    QString sceneGraph() const
    {
        QProcess debug;
        debug.setProcessEnvironment(environment);
        debug.start(QStringLiteral("weston-debug"), {QStringLiteral("scene-graph")});
        debug.waitForFinished(10000);
        return QString::fromUtf8(debug.readAllStandardOutput());
    }

    // The program's windows weston shows, topmost first.
    QList<View> views() const
    {
        // "View 0 (role xdg_toplevel, ... top-level window 'Colors' of ...):"
        // then "position: (410, 156) -> (613, 611)" on the next line.
        static const QRegularExpression view(QStringLiteral(
            "top-level window '([^']*)' of example\\.orvane\\.HtmlEditor.*\\n\\s*position: "
            "\\((-?\\d+), (-?\\d+)\\) -> \\((-?\\d+), (-?\\d+)\\)"));
        QList<View> found;
        for (const QRegularExpressionMatch &match : view.globalMatch(sceneGraph())) {
            const QPoint topLeft(match.captured(2).toInt(), match.captured(3).toInt());
            const QPoint end(match.captured(4).toInt(), match.captured(5).toInt());
            found.append({match.captured(1), QRect(topLeft, end - QPoint(1, 1))});
        }
        return found;
    }

    View waitForView(const QString &title) const
    {
        View found;
        waitUntil([&] {
            for (const View &view : views()) {
                if (view.title == title)
                    found = view;
            }
            return !found.title.isEmpty() || program.state() == QProcess::NotRunning;
        });
        return found;
    }

    bool isAbove(const QString &upper, const QString &lower) const
    {
        QStringList order;
        for (const View &view : views())
            order.append(view.title);
        return order.contains(upper) && order.contains(lower) && order.indexOf(upper) < order.indexOf(lower);
    }

    // Where a point of a window's contents is on weston's output.
    static QPoint onOutput(const View &view, QPoint inContents)
    {
        return view.area.topLeft() + QPoint(kBorder, kTitleBar) + inContents;
    }

    // Where weston shows the program's pointer; nothing while it shows
    // another client's, or none.
    std::optional<QPoint> programCursor() const
    {
        static const QRegularExpression cursor(QStringLiteral(
            "role wl_pointer-cursor, PID (\\d+).*\\n\\s*position: \\((-?\\d+), (-?\\d+)\\)"));
        const QRegularExpressionMatch match = cursor.match(sceneGraph());
        if (!match.hasMatch() || match.captured(1).toLongLong() != program.processId())
            return std::nullopt;
        return QPoint(match.captured(2).toInt(), match.captured(3).toInt());
    }

    // Moves the pointer and waits until weston shows the program's cursor
    // moved: weston has handled everything X sent it before the move.
    void movePointerAndWait(QPoint to) const
    {
        const std::optional<QPoint> before = programCursor();
        X11Session::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), output, QString::number(to.x()),
                             QString::number(to.y())});
        EXPECT_TRUE(waitUntil([&] {
            const std::optional<QPoint> now = programCursor();
            return now && now != before && (*now - to).manhattanLength() < 64;
        })) << "the pointer never reached the program at " << to.x() << "," << to.y();
    }

    // Clicks once the program has seen the pointer come in, and returns once
    // weston has handled the click.
    void click(QPoint at) const
    {
        movePointerAndWait(at);
        X11Session::xdotool({QStringLiteral("click"), QStringLiteral("1")});
        movePointerAndWait(at + QPoint(8, 0));
    }

    bool isShown(const QString &title) const
    {
        for (const View &view : views()) {
            if (view.title == title)
                return true;
        }
        return false;
    }

    void keys(const QString &sequence) const
    {
        QStringList arguments = {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")};
        X11Session::xdotool(arguments + sequence.split(u' '));
    }

    QImage screenshot(const QString &name) const
    {
        const QImage image = QGuiApplication::primaryScreen()->grabWindow(output.toULongLong()).toImage();
        image.save(QDir::current().filePath(name));
        return image;
    }

    QTemporaryDir runtimeDir;
    QTemporaryDir dir;
    QProcessEnvironment environment;
    QProcess compositor;
    QProcess program;
    QString output;
};

// Whether `area` of the image holds a drawing: several colours, not a fill.
bool isDrawn(const QImage &image, const QRect &area)
{
    QSet<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            colours.insert(image.pixel(x, y));
    }
    return colours.size() >= 4;
}

TEST_F(WaylandSession, RunsNativelyWithItsWindowsAboveTheFrameAndNoWarning)
{
    // Wayland only: without an X display Qt cannot fall back to X11.
    QProcessEnvironment programEnvironment = environment;
    programEnvironment.remove(QStringLiteral("DISPLAY"));
    programEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    program.setProcessEnvironment(programEnvironment);
    program.setWorkingDirectory(dir.path());
    program.start(qEnvironmentVariable("ORVANE_PROGRAM"), QStringList());
    ASSERT_TRUE(program.waitForStarted());

    const View frame = waitForView(QStringLiteral("Orvane HTML "));
    ASSERT_FALSE(frame.title.isEmpty()) << "no frame on weston; the program said: "
                                        << program.readAllStandardError().toStdString();
    // The frame asks for three quarters of the screen.
    EXPECT_EQ(frame.area.size(), kOutputSize * 3 / 4 + QSize(2 * kBorder, kTitleBar + kBorder));

    // The document window's toolbar and text, drawn inside the frame.
    ASSERT_TRUE(waitUntil([&] {
        const QImage shot = screenshot(QStringLiteral("wayland-frame.png"));
        return isDrawn(shot, QRect(onOutput(frame, QPoint(0, 22)), QSize(310, 26)))
            && isDrawn(shot, QRect(onOutput(frame, QPoint(0, 0)), QSize(200, 20)));
    })) << "the frame's menu bar and toolbar are not drawn; see wayland-frame.png";

    // The Colours button of the toolbar opens the mixer, above the frame.
    const QString frameTitle = QStringLiteral("Orvane HTML ");
    click(onOutput(frame, QPoint(276, 33)));
    const View mixer = waitForView(QStringLiteral("Colors"));
    ASSERT_FALSE(mixer.title.isEmpty()) << "the Colours button opened no mixer";
    EXPECT_EQ(mixer.area.size(), QSize(197, 422) + QSize(2 * kBorder, kTitleBar + kBorder));
    EXPECT_TRUE(isAbove(QStringLiteral("Colors"), frameTitle));
    EXPECT_TRUE(waitUntil([&] {
        return isDrawn(screenshot(QStringLiteral("wayland-colours.png")),
                       QRect(onOutput(mixer, QPoint(8, 264)), QSize(100, 100)));
    })) << "the mixer's palette is not drawn; see wayland-colours.png";

    // Back in the frame (a click on its menu bar, right of the menus), which
    // stays below the mixer, and to About.
    const QPoint inFrame = onOutput(frame, QPoint(600, 10));
    ASSERT_FALSE(mixer.area.contains(inFrame));
    click(inFrame);
    keys(QStringLiteral("alt+a"));
    const View about = waitForView(QStringLiteral("ORVANE - About"));
    ASSERT_FALSE(about.title.isEmpty()) << "Alt+A opened no About box";
    ASSERT_FALSE(about.area.contains(inFrame));
    EXPECT_TRUE(isAbove(QStringLiteral("ORVANE - About"), frameTitle));
    EXPECT_TRUE(isAbove(QStringLiteral("Colors"), frameTitle));
    // A click on the greyed frame leaves the box above it.
    click(inFrame);
    EXPECT_TRUE(isAbove(QStringLiteral("ORVANE - About"), frameTitle))
        << "a click on the greyed frame raised it over the About box";

    click(onOutput(about, QPoint(159 + 37, 236 + 12)));
    EXPECT_TRUE(waitUntil([&] { return !isShown(QStringLiteral("ORVANE - About")); }))
        << "OK did not close the About box";

    // Exit from the frame's menu: the program ends by itself, having said
    // nothing on the way.
    click(inFrame);
    keys(QStringLiteral("alt+f"));
    ASSERT_TRUE(waitUntil([&] { return sceneGraph().contains(QLatin1String("role xdg_popup")); }))
        << "Alt+F opened no File menu";
    keys(QStringLiteral("x"));
    ASSERT_TRUE(program.waitForFinished(20000) || program.state() == QProcess::NotRunning)
        << "the program did not exit";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(program.readAllStandardError().toStdString(), "");
    EXPECT_EQ(program.readAllStandardOutput().toStdString(), "");
}

} // namespace
