#pragma once

#include <QPointer>
#include <QStatusBar>

class Editor;
class QLabel;

// The frame's status bar, about the document the user works in: where the
// caret is, how much is selected, the encoding and the line breaks a save
// writes, with a note when the page could not be read in the encoding it
// declares. Empty while no document is open.
class DocumentStatus : public QStatusBar {
    Q_OBJECT
public:
    explicit DocumentStatus(QWidget *parent = nullptr);

    // The editor to tell of; none shows nothing.
    void follow(Editor *editor);

private:
    void refresh();

    QPointer<Editor> editor_;
    QMetaObject::Connection following_;
    // Why the encoding in use is not the one the page declares or the user
    // chose.
    QLabel *note_;
    QLabel *place_;
    QLabel *selection_;
    QLabel *encoding_;
    QLabel *lineBreaks_;
};
