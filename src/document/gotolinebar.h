#pragma once

#include <QWidget>

class Editor;
class TextDocument;
class QLabel;
class QLineEdit;

// The small prompt at the bottom of a document window that takes the caret
// to a line, given as "120" or "120:7" (line and column, from 1). A number
// past the end goes to the last line or the end of the line.
class GoToLineBar : public QWidget {
    Q_OBJECT
public:
    // Both must outlive the bar.
    GoToLineBar(Editor &editor, const TextDocument &document, QWidget *parent = nullptr);

    // Shows the prompt holding the caret's line, with the focus in it.
    void open();
    // Goes to the place typed; the prompt closes when the text is one.
    void go();
    void close();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    Editor &editor_;
    const TextDocument &document_;
    QLineEdit *field_;
    QLabel *status_;
};
