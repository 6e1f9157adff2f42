/*
 * Turns a typed line and optional column into a position in the text and centres the editor on it.
 * Opening fills the field from the document's caret, and Return in the field runs the parse. A
 * usable place or Escape hides the prompt and gives the focus back to the editor, while other
 * input leaves it open with a hint.
 */
#include "gotolinebar.h"

#include "editor.h"
#include "textdocument.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include <algorithm>

GoToLineBar::GoToLineBar(Editor &editor, const TextDocument &document, QWidget *parent)
    : QWidget(parent), editor_(editor), document_(document), field_(new QLineEdit(this)), status_(new QLabel(this))
{
    auto *label = new QLabel(QStringLiteral("&Go to line:"), this);
    label->setBuddy(field_);
    field_->setObjectName(QStringLiteral("lineField"));
    status_->setObjectName(QStringLiteral("lineStatus"));
    status_->setTextFormat(Qt::PlainText);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(label);
    layout->addWidget(field_);
    layout->addWidget(status_, 1);
    connect(field_, &QLineEdit::returnPressed, this, &GoToLineBar::go);
    hide();
}

void GoToLineBar::open()
{
    const TextBuffer &buffer = document_.buffer();
    // Buffer lines count from 0 and the field from 1, hence the + 1 here and the - 1 in go().
    field_->setText(QString::number(buffer.lineOf(document_.caret()) + 1));
    status_->setText(QStringLiteral("1 to %1").arg(buffer.lineCount()));
    show();
    field_->setFocus();
    field_->selectAll();
}

void GoToLineBar::go()
{
    static const QRegularExpression place(QStringLiteral("^\\s*(\\d+)\\s*(?::\\s*(\\d+)\\s*)?$"));
    const QRegularExpressionMatch typed = place.match(field_->text());
    bool lineOk = false;
    const qlonglong line = typed.hasMatch() ? typed.captured(1).toLongLong(&lineOk) : 0;
    if (!lineOk || line < 1) {
        status_->setText(QStringLiteral("Type a line number, or line:column"));
        return;
    }
    const TextBuffer &buffer = document_.buffer();
    // In a text of 120 lines, 500 is cut to 120 and gives index 119.
    const qsizetype index = qsizetype(std::min<qlonglong>(line, buffer.lineCount())) - 1;
    qsizetype position = buffer.lineStart(index);
    const qsizetype end = buffer.lineEnd(index);
    // Columns count characters; a huge one stops at the end of the line.
    const qlonglong column = typed.captured(2).isEmpty() ? 1 : std::max(1LL, typed.captured(2).toLongLong());
    // Column 7 takes six steps from the line's start; column 0 was raised to 1 and takes none.
    for (qlonglong c = 1; c < column && position < end; ++c)
        position = buffer.nextCharacter(position);
    close();
    editor_.centerOn(position);
}

void GoToLineBar::close()
{
    hide();
    editor_.setFocus();
}

void GoToLineBar::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
