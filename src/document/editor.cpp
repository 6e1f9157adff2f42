/*
 * Wraps the text view in a plain widget and passes the window's requests on to it. The view and
 * its buffer hold the text, caret and settings, and this class keeps no copy of them. Its own work
 * is translation: the view counts in bytes of the buffer, while callers here count in characters
 * of the shown text. Signals of the view are passed on unchanged.
 */
#include "editor.h"

#include "editorview.h"

#include <QVBoxLayout>

#include <algorithm>

namespace {

// The shown length of the bytes between two positions: counted for a short
// stretch, else from the buffer's per-block counts, so that neither a long
// line nor a large selection is read whole.
qsizetype shownBetween(const TextBuffer &buffer, qsizetype from, qsizetype to)
{
    // A stretch of 65536 bytes is still counted directly; one byte more, and the length becomes
    // the difference of two offsets from the start of the text.
    constexpr qsizetype kCounted = 64 * 1024;
    return to - from <= kCounted ? buffer.shownLength(from, to - from) : buffer.shownOffset(to) - buffer.shownOffset(from);
}

// Sizes beyond this stop being readable and make every line a layout burden.
constexpr int kLargestShownPoints = 500;

} // namespace

Editor::Editor(QWidget *parent) : QWidget(parent), view_(new EditorView(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    view_->setFrameShape(QFrame::NoFrame);
    // Focus given to this widget goes to the view, which handles the keys.
    setFocusProxy(view_);
    connect(view_, &EditorView::modificationChanged, this, &Editor::modificationChanged);
    connect(view_, &EditorView::selectionChanged, this, &Editor::selectionChanged);
    connect(view_, &EditorView::contextMenuRequested, this, &Editor::contextMenuRequested);
}

void Editor::setBytes(QByteArray bytes, QByteArrayView encoding)
{
    view_->load(std::move(bytes), encoding);
}

QByteArray Editor::bytes() const
{
    return view_->buffer().fileBytes();
}

SaveSource Editor::fileContent() const
{
    return view_->buffer().fileSource();
}

Encoding Editor::encoding() const
{
    return view_->buffer().encoding();
}

QByteArray Editor::fileEncoding() const
{
    return view_->buffer().fileEncoding();
}

QString Editor::encodingNote() const
{
    return view_->buffer().encodingNote();
}

QString Editor::text() const
{
    return view_->buffer().text();
}

bool Editor::isModified() const
{
    return view_->isModified();
}

void Editor::setModified(bool modified)
{
    view_->setModified(modified);
}

void Editor::moveCaretToStart()
{
    view_->setSelection(0, 0);
}

void Editor::moveCaretToEnd()
{
    const qsizetype end = view_->buffer().size();
    view_->setSelection(end, end);
}

bool Editor::hasSelection() const
{
    return view_->hasSelection();
}

qsizetype Editor::selectionStart() const
{
    return view_->buffer().shownOffset(view_->selectionStart());
}

qsizetype Editor::selectionLength() const
{
    return shownBetween(view_->buffer(), view_->selectionStart(), view_->selectionEnd());
}

CaretPlace Editor::caretPlace() const
{
    const TextBuffer &buffer = view_->buffer();
    const qsizetype line = buffer.lineOf(view_->caret());
    return {line + 1, shownBetween(buffer, buffer.lineStart(line), view_->caret()) + 1};
}

LineBreaks Editor::lineBreaks() const
{
    return view_->buffer().lineBreaks();
}

void Editor::setSyntaxColours(bool on)
{
    view_->setSyntaxColours(on);
}

bool Editor::syntaxColours() const
{
    return view_->syntaxColours();
}

void Editor::setLineNumbers(bool on)
{
    view_->setLineNumbers(on);
}

bool Editor::lineNumbers() const
{
    return view_->lineNumbers();
}

void Editor::select(qsizetype start, qsizetype length)
{
    const TextBuffer &buffer = view_->buffer();
    // Both ends are converted on their own, because a shown character may take several bytes: a
    // length in characters cannot be added to a byte position.
    view_->setSelection(buffer.positionOfShown(start), buffer.positionOfShown(start + length));
}

void Editor::cut()
{
    view_->cut();
}

void Editor::copy()
{
    view_->copy();
}

void Editor::paste()
{
    view_->paste();
}

void Editor::deleteSelection()
{
    view_->deleteSelection();
}

void Editor::selectAll()
{
    view_->selectAll();
}

void Editor::setWordWrap(Wrap wrap)
{
    view_->setWrapping(wrap);
}

Wrap Editor::wordWrap() const
{
    return view_->wrapping();
}

void Editor::setPointSize(int points)
{
    QFont font = view_->font();
    // Qt wants a point size above zero: 0 becomes 1, and 900 becomes 500.
    font.setPointSize(std::clamp(points, 1, kLargestShownPoints));
    view_->setFont(font);
}

QFont Editor::textFont() const
{
    return view_->font();
}
