#pragma once

class QUrl;
class QWidget;

// Hands a file or web address to the desktop, which opens it with the user's
// default program. Behind an interface so that tests record the address
// instead of starting a browser.
class Shell {
public:
    virtual ~Shell() = default;

    // Returns at once, without waiting for the program it starts; false
    // when no program could be started for the address (nothing to open
    // it with installed). `owner` is the window the request comes from.
    virtual bool openUrl(const QUrl &url, QWidget *owner) = 0;

    static Shell &instance();
    // Replaces the shell (tests); nullptr restores the desktop's.
    static void install(Shell *shell);
};
