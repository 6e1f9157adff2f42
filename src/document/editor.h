#pragma once

#include "documenttext.h"

#include <QWidget>

class QPlainTextEdit;

// The editor control of a document window. The window reaches the text only
// through this interface: bytes in and out, caret, modified flag and change
// signals; what is inside may change without the window noticing.
class Editor : public QWidget {
    Q_OBJECT
public:
    explicit Editor(QWidget *parent = nullptr);

    // Replaces the whole text with the document these bytes hold; the
    // encoding found is kept for saving. The modified flag is cleared.
    void setBytes(const QByteArray &bytes);
    // The text as the file's bytes, line breaks as CR LF.
    QByteArray bytes() const;
    Encoding encoding() const { return encoding_; }

    bool isModified() const;
    void setModified(bool modified);

    void moveCaretToStart();
    void moveCaretToEnd();
    // Caret and selection in characters of the shown text.
    qsizetype selectionStart() const;
    qsizetype selectionLength() const;

    // The text as shown, line breaks as '\n'.
    QString text() const;

Q_SIGNALS:
    void modificationChanged(bool modified);

private:
    QPlainTextEdit *view_;
    Encoding encoding_ = Encoding::SingleByte;
};
