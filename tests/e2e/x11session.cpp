#include "x11session.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>

namespace {

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit.count())
            return false;
        QThread::msleep(20);
    }
    return true;
}

QString X11Session::xdotool(const QStringList &arguments)
{
    return run(QStringLiteral("xdotool"), arguments);
}

QSize X11Session::windowSize(const QString &window)
{
    // "WIDTH=394" and "HEIGHT=844" lines of the shell-friendly geometry.
    QSize size;
    for (const QString &line : xdotool({"getwindowgeometry", "--shell", window}).split(u'\n')) {
        if (line.startsWith(QLatin1String("WIDTH=")))
            size.setWidth(line.mid(6).toInt());
        else if (line.startsWith(QLatin1String("HEIGHT=")))
            size.setHeight(line.mid(7).toInt());
    }
    return size;
}

X11Session::X11Session(const QString &workingDirectory, const QStringList &arguments,
                       const QProcessEnvironment &extraEnvironment)
{
    // On the test's X server only, even inside a Wayland session, where Qt
    // would otherwise open the program on the developer's own screen.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), state_.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config_.path());
    environment.insert(extraEnvironment);
    program_.setProcessEnvironment(environment);
    program_.setWorkingDirectory(workingDirectory);
    program_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program_.start(qEnvironmentVariable("ORVANE_PROGRAM"), arguments);
    if (!program_.waitForStarted())
        return;
    // The frame's caption names its document while that is maximised.
    frameWindow_ = waitForWindowMatching(QStringLiteral("^Orvane HTML ( - \\[.*\\])?$"));
    if (!frameWindow_.isEmpty())
        focus(frameWindow_);
}

X11Session::~X11Session()
{
    if (isRunning()) {
        program_.kill();
        program_.waitForFinished();
    }
}

QString X11Session::waitForWindow(const QString &title)
{
    return waitForWindowMatching(QStringLiteral("^") + QRegularExpression::escape(title) + u'$');
}

QString X11Session::waitForWindowMatching(const QString &pattern)
{
    QString found;
    const QString pid = QString::number(program_.processId());
    waitUntil([&] {
        if (!isRunning())
            return true;
        // --all: xdotool's default is any one of the conditions.
        const QStringList windows = xdotool({QStringLiteral("search"), QStringLiteral("--all"),
                                             QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), pid,
                                             QStringLiteral("--name"), pattern})
                                        .split(u'\n', Qt::SkipEmptyParts);
        if (!windows.isEmpty())
            found = windows.last();
        return !found.isEmpty();
    });
    return found;
}

QString X11Session::frameTitle() const
{
    return xdotool({QStringLiteral("getwindowname"), frameWindow_}).trimmed();
}

void X11Session::focus(const QString &window)
{
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
}

bool X11Session::answerOpenFolder(const QString &path)
{
    const QString dialog = waitForWindow(QStringLiteral("Open folder"));
    if (dialog.isEmpty())
        return false;
    focus(dialog);
    type(path);
    keys(QStringLiteral("Return"));
    return true;
}

bool X11Session::acceptErrorBox()
{
    const QString title = QStringLiteral("Orvane  HTML Editor");
    if (waitForWindow(title).isEmpty())
        return false;
    const auto gone = [&] {
        return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                        u'^' + title + u'$'})
            .isEmpty();
    };
    // While the program starts, X may report the frame's title on the box and
    // the box's on the frame for a while (seen under the sanitizers), so the
    // title alone cannot pick the box. Return goes to each of the program's
    // windows, newest first, until the box is gone; the frame, blocked by
    // the box, ignores it.
    QStringList windows = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                   QString::number(program_.processId()), QStringLiteral("--name"), QStringLiteral(".")})
                              .split(u'\n', Qt::SkipEmptyParts);
    std::reverse(windows.begin(), windows.end());
    for (const QString &window : windows) {
        focus(window);
        keys(QStringLiteral("Return"));
        if (waitUntil(gone, std::chrono::seconds(3)))
            return true;
    }
    return false;
}

void X11Session::type(const QString &text)
{
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

void X11Session::keys(const QString &keySequence)
{
    QStringList arguments = {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")};
    arguments += keySequence.split(u' ');
    xdotool(arguments);
}

void X11Session::kill()
{
    program_.kill();
    program_.waitForFinished();
}

bool X11Session::isRunning()
{
    return program_.state() != QProcess::NotRunning && !program_.waitForFinished(0);
}

int X11Session::waitForExit()
{
    if (!program_.waitForFinished(20000))
        return -1;
    return program_.exitCode();
}
