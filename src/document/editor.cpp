#include "editor.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

Editor::Editor(QWidget *parent) : QWidget(parent), view_(new QPlainTextEdit(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves nowhere and types nothing: the editor is the window's only
    // control that takes the focus.
    view_->setTabChangesFocus(true);
    setFocusProxy(view_);
    connect(view_->document(), &QTextDocument::modificationChanged, this, &Editor::modificationChanged);
}

void Editor::setBytes(const QByteArray &bytes)
{
    DecodedText decoded = decodeDocument(bytes);
    encoding_ = decoded.encoding;
    view_->setPlainText(decoded.text);
    view_->document()->setModified(false);
}

QByteArray Editor::bytes() const
{
    // toRawText keeps every character (toPlainText turns NBSP into a space).
    return encodeDocument(view_->document()->toRawText(), encoding_);
}

QString Editor::text() const
{
    QString raw = view_->document()->toRawText();
    for (QChar &c : raw) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u'\n';
    }
    return raw;
}

bool Editor::isModified() const
{
    return view_->document()->isModified();
}

void Editor::setModified(bool modified)
{
    view_->document()->setModified(modified);
}

void Editor::moveCaretToStart()
{
    view_->moveCursor(QTextCursor::Start);
}

void Editor::moveCaretToEnd()
{
    view_->moveCursor(QTextCursor::End);
}

qsizetype Editor::selectionStart() const
{
    return view_->textCursor().selectionStart();
}

qsizetype Editor::selectionLength() const
{
    const QTextCursor cursor = view_->textCursor();
    return cursor.selectionEnd() - cursor.selectionStart();
}
