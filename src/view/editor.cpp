/*
 * Presents one text document as a widget, by putting an EditorView inside a plain frame and
 * relaying its signals. Content, encoding and modified state are read from the document and its
 * buffer, while selection, scrolling, fonts and clipboard commands go through the view. Two kinds
 * of position meet here: the document and view count bytes, and several methods convert these to
 * or from shown characters for their callers. Mixing the two puts the caret in the wrong place as
 * soon as a character takes more than one byte.
 */
#include "editor.h"

#include "editorview.h"

#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace {

// The shown length of the bytes between two positions: counted for a short
// stretch, else from the buffer's per-block counts, so that neither a long
// line nor a large selection is read whole.
qsizetype shownBetween(const TextBuffer &buffer, qsizetype from, qsizetype to)
{
    constexpr qsizetype kCounted = 64 * 1024;
    // `from` must not lie after `to`. A stretch of exactly 65536 bytes is still counted directly;
    // a longer one is the difference of two offsets from the start of the text.
    return to - from <= kCounted ? buffer.shownLength(from, to - from) : buffer.shownOffset(to) - buffer.shownOffset(from);
}

// Sizes beyond this stop being readable and make every line a layout burden.
constexpr int kLargestShownPoints = 500;

} // namespace

Editor::Editor(TextDocument &document, QWidget *parent)
    : QWidget(parent), document_(document), view_(new EditorView(document, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    view_->setFrameShape(QFrame::NoFrame);
    // Giving the focus to the editor passes it to the view, which is the widget that handles the
    // keys.
    setFocusProxy(view_);
    connect(view_, &EditorView::modificationChanged, this, &Editor::modificationChanged);
    connect(view_, &EditorView::selectionChanged, this, &Editor::selectionChanged);
    connect(view_, &EditorView::contextMenuRequested, this, &Editor::contextMenuRequested);
}

void Editor::setBytes(QByteArray bytes, QByteArrayView encoding)
{
    document_.load(std::move(bytes), encoding);
}

QByteArray Editor::bytes() const
{
    return document_.buffer().fileBytes();
}

SaveSource Editor::fileContent() const
{
    return document_.buffer().fileSource();
}

Encoding Editor::encoding() const
{
    return document_.buffer().encoding();
}

QByteArray Editor::fileEncoding() const
{
    return document_.buffer().fileEncoding();
}

EncodingSource Editor::encodingSource() const
{
    return document_.buffer().encodingSource();
}

QString Editor::encodingNote() const
{
    return document_.buffer().encodingNote();
}

void Editor::setLineBreaks(LineBreaks breaks)
{
    document_.setLineBreaks(breaks);
    // The status bar shows them.
    Q_EMIT selectionChanged();
}

EncodingAdvice Editor::encodingAdvice() const
{
    return adviser_.adviseOn(document_.buffer());
}

void Editor::applyEncodingFix()
{
    // Worked out again right before the edit, so that the position and length fit the buffer as it
    // is now and not as it was when advice was last shown.
    const EncodingAdvice advice = encodingAdvice();
    if (!advice.fix.isEmpty())
        document_.replace(advice.position, advice.length, advice.bytes, EditHistory::Kind::Other);
}

QString Editor::text() const
{
    return document_.buffer().text();
}

bool Editor::isModified() const
{
    return document_.isModified();
}

void Editor::setModified(bool modified)
{
    document_.setModified(modified);
}

void Editor::moveCaretToStart()
{
    // Equal anchor and caret leave nothing selected.
    view_->setSelection(0, 0);
}

void Editor::moveCaretToEnd()
{
    const qsizetype end = document_.buffer().size();
    view_->setSelection(end, end);
}

bool Editor::hasSelection() const
{
    return document_.hasSelection();
}

qsizetype Editor::selectionStart() const
{
    return document_.buffer().shownOffset(document_.selectionStart());
}

qsizetype Editor::selectionLength() const
{
    return shownBetween(document_.buffer(), document_.selectionStart(), document_.selectionEnd());
}

CaretPlace Editor::caretPlace() const
{
    const TextBuffer &buffer = document_.buffer();
    const qsizetype line = buffer.lineOf(document_.caret());
    return {line + 1, shownBetween(buffer, buffer.lineStart(line), document_.caret()) + 1};
}

qsizetype Editor::topCharacter() const
{
    return document_.buffer().shownOffset(view_->topPosition());
}

void Editor::scrollToCharacter(qsizetype character)
{
    // Takes the same unit that topCharacter returns, so a value from there can be handed back
    // here.
    view_->scrollToTop(document_.buffer().positionOfShown(character));
}

LineBreaks Editor::lineBreaks() const
{
    return document_.buffer().lineBreaks();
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
    const TextBuffer &buffer = document_.buffer();
    // Each end is converted by itself, because a length in shown characters says nothing about
    // bytes: start 2 with length 3 looks up characters 2 and 5. The anchor goes to the start and
    // the caret to the end.
    view_->setSelection(buffer.positionOfShown(start), buffer.positionOfShown(start + length));
}

void Editor::undo()
{
    view_->undo();
}

void Editor::redo()
{
    view_->redo();
}

bool Editor::canUndo() const
{
    // While a replacement is under way the history is reported as unavailable, whatever steps it
    // holds; canRedo does the same.
    return !view_->isReplacing() && view_->document().canUndo();
}

bool Editor::canRedo() const
{
    return !view_->isReplacing() && view_->document().canRedo();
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
    // Qt accepts only point sizes above zero, so 0 becomes 1, and 900 becomes 500. Changing a copy
    // of the current font keeps its family and style.
    font.setPointSize(std::clamp(points, 1, kLargestShownPoints));
    view_->setFont(font);
}

QFont Editor::textFont() const
{
    return view_->font();
}

void Editor::selectBytes(qsizetype anchor, qsizetype caret)
{
    // Takes byte positions, unlike select, and lets the caret lie before the anchor.
    view_->setSelection(anchor, caret);
}

void Editor::centerOn(qsizetype position)
{
    view_->centerOn(position);
}

std::optional<HtmlLexState> Editor::lexStateAt(qsizetype position) const
{
    return view_->highlighter().stateAt(position);
}

QRect Editor::caretRect() const
{
    // Called through QWidget, where inputMethodQuery is public; being virtual, it still reaches
    // the view's own version.
    const QWidget *view = view_;
    const QRect rect = view->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    return QRect(view_->mapToGlobal(rect.topLeft()), rect.size());
}

const ViewMetrics &Editor::viewMetrics() const
{
    return view_->metrics();
}

void Editor::addPaintProvider(const PaintProvider *provider)
{
    view_->addPaintProvider(provider);
}

void Editor::removePaintProvider(const PaintProvider *provider)
{
    view_->removePaintProvider(provider);
}

void Editor::repaintText()
{
    // A scroll area draws its content on the viewport, so updating the view itself would not
    // redraw the text.
    view_->viewport()->update();
}

qsizetype Editor::replaceMatches(const TextSearch &search, const std::vector<TextMatch> &matches,
                                 const QString &replacement)
{
    return view_->replaceMatches(search, matches, replacement);
}

void Editor::beginReplacing(std::shared_ptr<const ReplacedMatches> matches)
{
    // Starts a replacement that continueReplacing carries on in steps and cancelReplacing breaks
    // off.
    view_->beginReplacing(std::move(matches));
}

bool Editor::continueReplacing(qsizetype span)
{
    return view_->continueReplacing(span);
}

void Editor::cancelReplacing()
{
    view_->cancelReplacing();
}

std::optional<qsizetype> Editor::positionUnder(QPoint globalPoint) const
{
    // Goes from screen to viewport to text coordinates, the ones positionAt and positionRect work
    // in.
    const QPoint point = view_->viewport()->mapFromGlobal(globalPoint) - view_->textOrigin();
    const qsizetype position = view_->positionAt(point);
    const QRect drawn = view_->positionRect(position);
    // The nearest position lies on the point's row, less than a character
    // away, only where text is drawn.
    const int reach = std::max(1, drawn.height());
    // positionAt gives a nearest position even for a point in empty space, so the distance is
    // checked. With a row 20 high and the position at x 100, a point at x 115 counts as on the
    // text and one at x 125 does not.
    if (drawn.isEmpty() || point.y() < drawn.top() || point.y() > drawn.bottom() || std::abs(point.x() - drawn.x()) > reach)
        return std::nullopt;
    return position;
}

void Editor::watchToolTips(QObject *filter)
{
    // Tooltip events go to the widget under the pointer, which is the viewport and not the view.
    view_->viewport()->installEventFilter(filter);
}

void Editor::watchKeys(QObject *filter)
{
    view_->installEventFilter(filter);
    // Qt runs the filter installed last first, so this call has to follow the installation to put
    // the view's guard back in front.
    view_->keepKeyGuardFirst();
}

void Editor::unwatchKeys(QObject *filter)
{
    view_->removeEventFilter(filter);
}
