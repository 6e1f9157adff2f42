#include "editor.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Sizes beyond this stop being readable and make every line a layout burden.
constexpr int kLargestShownPoints = 500;

QString asShownText(QString raw)
{
    for (QChar &c : raw) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u'\n';
    }
    return raw;
}

} // namespace

// The text control itself. Text typed or pasted is turned into what the
// document's encoding can hold before it goes in; the clipboard gets the
// characters exactly (the stock copy turns NBSP into a space).
class EditorView : public QPlainTextEdit {
public:
    EditorView(Editor *owner, const Encoding &encoding) : QPlainTextEdit(owner), owner_(owner), encoding_(encoding) {}

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Tab types nothing and goes nowhere: the editor is the window's only
        // control that takes the focus.
        if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
            !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            event->accept();
            return;
        }
        const QString text = event->text();
        if (!text.isEmpty() && text.front().isPrint() && !isReadOnly()) {
            const QString held = encodableText(text, encoding_);
            if (held != text) {
                insertPlainText(held);
                event->accept();
                return;
            }
        }
        QPlainTextEdit::keyPressEvent(event);
    }

    void keyReleaseEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Menu && !event->isAutoRepeat()) {
            Q_EMIT owner_->contextMenuRequested(mapToGlobal(QPoint(0, 0)));
            event->accept();
            return;
        }
        QPlainTextEdit::keyReleaseEvent(event);
    }

    void inputMethodEvent(QInputMethodEvent *event) override
    {
        const QString held = encodableText(event->commitString(), encoding_);
        if (held == event->commitString()) {
            QPlainTextEdit::inputMethodEvent(event);
            return;
        }
        QInputMethodEvent converted(event->preeditString(), event->attributes());
        converted.setCommitString(held, event->replacementStart(), event->replacementLength());
        QPlainTextEdit::inputMethodEvent(&converted);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QPlainTextEdit::mouseReleaseEvent(event);
        if (event->button() == Qt::RightButton)
            Q_EMIT owner_->contextMenuRequested(event->globalPosition().toPoint());
    }

    // The menu opens on release (mouse or menu key), handled above.
    void contextMenuEvent(QContextMenuEvent *event) override { event->accept(); }

    QMimeData *createMimeDataFromSelection() const override
    {
        auto *data = new QMimeData;
        data->setText(asShownText(textCursor().selectedText()));
        return data;
    }

    bool canInsertFromMimeData(const QMimeData *source) const override { return source->hasText(); }

    // Files dragged from a file manager are for the frame to open, not text
    // to insert: the drag goes on to the frame.
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        const QMimeData *data = event->mimeData();
        const QList<QUrl> urls = data->urls();
        if (!urls.isEmpty() && std::all_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); })) {
            event->ignore();
            return;
        }
        QPlainTextEdit::dragEnterEvent(event);
    }

    void insertFromMimeData(const QMimeData *source) override
    {
        if (source->hasText())
            insertPlainText(encodableText(source->text(), encoding_));
    }

private:
    Editor *owner_;
    const Encoding &encoding_;
};

Editor::Editor(QWidget *parent) : QWidget(parent), view_(new EditorView(this, encoding_))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setContextMenuPolicy(Qt::DefaultContextMenu);
    setWordWrap(Wrap::On);
    setFocusProxy(view_);
    connect(view_->document(), &QTextDocument::modificationChanged, this, &Editor::modificationChanged);
    connect(view_, &QPlainTextEdit::selectionChanged, this, &Editor::selectionChanged);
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
    return asShownText(view_->document()->toRawText());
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

void Editor::select(qsizetype start, qsizetype length)
{
    QTextCursor cursor = view_->textCursor();
    cursor.setPosition(int(start));
    cursor.setPosition(int(start + length), QTextCursor::KeepAnchor);
    view_->setTextCursor(cursor);
}

void Editor::cut()
{
    if (hasSelection())
        view_->cut();
}

void Editor::copy()
{
    if (hasSelection())
        view_->copy();
}

void Editor::paste()
{
    view_->paste();
}

void Editor::deleteSelection()
{
    QTextCursor cursor = view_->textCursor();
    if (cursor.hasSelection()) {
        cursor.removeSelectedText();
        view_->setTextCursor(cursor);
    }
}

void Editor::selectAll()
{
    view_->selectAll();
}

void Editor::setWordWrap(Wrap wrap)
{
    if (wrap == Wrap::On) {
        view_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        view_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        view_->setLineWrapMode(QPlainTextEdit::NoWrap);
        view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

Wrap Editor::wordWrap() const
{
    return view_->lineWrapMode() == QPlainTextEdit::NoWrap ? Wrap::Off : Wrap::On;
}

void Editor::setPointSize(int points)
{
    QFont font = view_->font();
    font.setPointSize(std::clamp(points, 1, kLargestShownPoints));
    view_->setFont(font);
}

QFont Editor::textFont() const
{
    return view_->font();
}
