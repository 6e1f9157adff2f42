#pragma once

class QUrl;
class QWidget;

// Hands a file or web address to the desktop, which opens it with the user's
// default program. Behind an interface so that tests record the address
// instead of starting a browser.
class Shell {
public:
    virtual ~Shell() = default;

    // Returns at once: the program neither waits for nor examines the result.
    // `owner` is the window the request comes from.
    virtual void openUrl(const QUrl &url, QWidget *owner) = 0;

    static Shell &instance();
    // Replaces the shell (tests); nullptr restores the desktop's.
    static void install(Shell *shell);
};
