#pragma once

#include <QObject>

// Whether the system clipboard holds text, asked of the clipboard's owner once
// per change rather than at every look: on X11 each ask is a round trip to
// another program.
class ClipboardState : public QObject {
    Q_OBJECT
public:
    static ClipboardState &instance();

    bool hasText();
    // Empties the clipboard and puts `text` on it; what was there is gone.
    static void replaceText(const QString &text);

Q_SIGNALS:
    void changed();

private:
    ClipboardState();

    enum class Known { No, Yes, Unknown };
    Known hasText_ = Known::Unknown;
};
