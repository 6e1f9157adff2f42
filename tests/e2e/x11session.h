#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QStringList>

#include <chrono>
#include <functional>

// The editor running on the test's X display, driven by real key presses
// (xdotool) and the real clipboard (xclip).
class X11Session {
public:
    // Starts the program in `workingDirectory` and waits for its frame.
    explicit X11Session(const QString &workingDirectory, const QStringList &arguments = {},
                        const QProcessEnvironment &extraEnvironment = {});
    ~X11Session();

    bool started() const { return !frameWindow_.isEmpty(); }
    QString frameWindow() const { return frameWindow_; }
    // The frame's caption as the window manager reads it.
    QString frameTitle() const;
    // Types text into the focused window, one real key press per character.
    void type(const QString &text);
    // Presses keys such as "ctrl+s" or "alt+f x".
    void keys(const QString &keySequence);
    // Waits for a window of the program titled exactly `title`; empty on time-out.
    QString waitForWindow(const QString &title);
    // The same for a title matching the regular expression `pattern`.
    QString waitForWindowMatching(const QString &pattern);
    void focus(const QString &window);
    // Waits for the program's error box, answers it with Enter and waits for
    // it to go; false if it never showed or never went.
    bool acceptErrorBox();
    // Waits for the program's "Open folder" dialog and answers it with
    // `path`; false if it never showed.
    bool answerOpenFolder(const QString &path);
    // Waits for the program to end; its exit code, or -1 if it is still running.
    int waitForExit();
    // Ends the program with SIGKILL, as a crash or the system would.
    void kill();
    // Asks the system, not the last event seen: no event loop runs here.
    bool isRunning();

    static QString xdotool(const QStringList &arguments);
    // A window's size as X has it.
    static QSize windowSize(const QString &window);

private:
    // The program's recovery journals, unless the test names a folder: a
    // session killed at its end leaves them for no other session to find.
    QTemporaryDir state_;
    QTemporaryDir config_;
    QProcess program_;
    QString frameWindow_;
};

// Polls `done` until it holds or the time is up; tests wait, never time.
bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = std::chrono::seconds(20));
