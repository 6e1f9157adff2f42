#include "editoraccessible.h"

#include "editorview.h"

#include <QFontMetrics>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// How far textAtOffset and friends look either way of the offset: a line of
// megabytes is handed out in pieces of about this size.
constexpr qsizetype kAround = 16 * 1024;

// A piece of the text, so that the interface's own rules for characters,
// words, sentences and lines can run on it without the whole document.
class PieceText : public QAccessibleTextInterface {
public:
    explicit PieceText(QString text) : text_(std::move(text)) {}

    QString text(int startOffset, int endOffset) const override { return text_.mid(startOffset, endOffset - startOffset); }
    int characterCount() const override { return int(text_.size()); }

    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = -1;
        return {};
    }

private:
    QString text_;
};

// Where the events go instead of QAccessible::updateAccessibility (tests).
EditorAccessible::EventHandler eventHandler = nullptr;

// QAccessible::isActive() holds while a platform bridge has a tool
// listening; an installed handler listens too.
bool toolsListen()
{
    return eventHandler || QAccessible::isActive();
}

void send(QAccessibleEvent *event)
{
    if (eventHandler)
        eventHandler(event);
    else
        QAccessible::updateAccessibility(event);
}

// Tells assistive tools about one view's edits and caret moves while any
// listen.
class EditorNotifier : public QObject {
public:
    explicit EditorNotifier(EditorView *view) : QObject(view), view_(view)
    {
        connect(view, &EditorView::textEdited, this, &EditorNotifier::textEdited);
        connect(view, &EditorView::documentLoaded, this, &EditorNotifier::documentLoaded);
        connect(view, &EditorView::selectionChanged, this, &EditorNotifier::selectionChanged);
    }

private:
    void documentLoaded()
    {
        // Whatever was selected before, the next move says where the
        // selection is.
        hadSelection_ = true;
        if (!toolsListen())
            return;
        // The new text is there for the asking; putting it in the event
        // would decode what may be a hundred megabytes.
        QAccessibleTextUpdateEvent event(view_, 0, QString(), QString());
        send(&event);
    }

    void textEdited(qsizetype position, const QByteArray &removed, qsizetype inserted)
    {
        if (!toolsListen())
            return;
        const TextBuffer &buffer = view_->buffer();
        const int at = int(buffer.shownOffset(position));
        const QString added = buffer.decode(position, inserted);
        const QString taken = decodeToText(removed.constData(), removed.size(), buffer.encoding());
        if (removed.isEmpty()) {
            QAccessibleTextInsertEvent event(view_, at, added);
            send(&event);
        } else if (inserted == 0) {
            QAccessibleTextRemoveEvent event(view_, at, taken);
            send(&event);
        } else {
            QAccessibleTextUpdateEvent event(view_, at, taken, added);
            send(&event);
        }
    }

    void selectionChanged()
    {
        if (!toolsListen()) {
            hadSelection_ = true;
            return;
        }
        const TextBuffer &buffer = view_->buffer();
        const qsizetype start = view_->selectionStart();
        const int from = int(buffer.shownOffset(start));
        const int to = from + int(buffer.shownLength(start, view_->selectionEnd() - start));
        const int caret = view_->caret() == start ? from : to;
        QAccessibleTextCursorEvent moved(view_, caret);
        send(&moved);
        // A caret moving without a selection before or after changes no
        // selection.
        if (view_->hasSelection() || hadSelection_) {
            QAccessibleTextSelectionEvent selected(view_, from, to);
            selected.setCursorPosition(caret);
            send(&selected);
        }
        hadSelection_ = view_->hasSelection();
    }

    EditorView *view_;
    bool hadSelection_ = true;
};

QAccessibleInterface *createAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String(EditorView::staticMetaObject.className())) {
        if (auto *view = qobject_cast<EditorView *>(object))
            return new EditorAccessible(view);
    }
    return nullptr;
}

} // namespace

EditorAccessible::EditorAccessible(EditorView *view) : QAccessibleWidget(view, QAccessible::EditableText) {}

void EditorAccessible::watch(EditorView *view)
{
    static const bool installed = [] {
        QAccessible::installFactory(createAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    new EditorNotifier(view);
}

EditorAccessible::EventHandler EditorAccessible::installEventHandler(EventHandler handler)
{
    return std::exchange(eventHandler, handler);
}

EditorView *EditorAccessible::view() const
{
    return static_cast<EditorView *>(widget());
}

void *EditorAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State EditorAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

QList<QWidget *> EditorAccessible::children() const
{
    // The viewport is where the text is shown, and the text is this object:
    // as a child of its own it would only stand in the way of a tool asking
    // what is under the mouse. The scroll bars stay.
    QList<QWidget *> widgets;
    for (QObject *object : view()->children()) {
        auto *widget = qobject_cast<QWidget *>(object);
        if (widget && !widget->isWindow() && widget != view()->viewport())
            widgets.append(widget);
    }
    return widgets;
}

int EditorAccessible::childCount() const
{
    return int(children().size());
}

QAccessibleInterface *EditorAccessible::child(int index) const
{
    const QList<QWidget *> widgets = children();
    return index >= 0 && index < widgets.size() ? QAccessible::queryAccessibleInterface(widgets[index]) : nullptr;
}

int EditorAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child)
        return -1;
    return int(children().indexOf(qobject_cast<QWidget *>(child->object())));
}

qsizetype EditorAccessible::positionOf(int offset) const
{
    const TextBuffer &buffer = view()->buffer();
    return offset == -1 ? buffer.size() : buffer.positionOfShown(offset);
}

// ---- Text ----

QString EditorAccessible::text(int startOffset, int endOffset) const
{
    const TextBuffer &buffer = view()->buffer();
    const qsizetype from = positionOf(std::max(startOffset, 0));
    const qsizetype to = positionOf(endOffset);
    return to > from ? buffer.decode(from, to - from) : QString();
}

int EditorAccessible::characterCount() const
{
    const TextBuffer &buffer = view()->buffer();
    return int(buffer.shownOffset(buffer.size()));
}

QString EditorAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                           int *endOffset) const
{
    return textNear(Side::Before, offset, boundaryType, startOffset, endOffset);
}

QString EditorAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                          int *endOffset) const
{
    return textNear(Side::After, offset, boundaryType, startOffset, endOffset);
}

QString EditorAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                       int *endOffset) const
{
    return textNear(Side::At, offset, boundaryType, startOffset, endOffset);
}

QString EditorAccessible::textNear(Side side, int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                   int *endOffset) const
{
    *startOffset = *endOffset = -1;
    if (boundaryType == QAccessible::NoBoundary) {
        // The whole text is one item, with nothing before or after it.
        const int count = characterCount();
        if (side != Side::At || (offset != -1 && (offset < 0 || offset > count)))
            return {};
        *startOffset = 0;
        *endOffset = count;
        return text(0, count);
    }

    // The offset's line and the lines either side of it, which is all a line
    // before or after needs, cut to kAround bytes each way.
    const TextBuffer &buffer = view()->buffer();
    const qsizetype position = positionOf(offset);
    const qsizetype line = buffer.lineOf(position);
    const qsizetype from = std::max(buffer.lineStart(std::max<qsizetype>(line - 1, 0)),
                                    buffer.characterStart(std::max<qsizetype>(position - kAround, 0)));
    const qsizetype linesEnd = line + 2 < buffer.lineCount() ? buffer.lineStart(line + 2) : buffer.size();
    const qsizetype to = std::min(linesEnd, buffer.characterStart(std::min(position + kAround, buffer.size())));
    const int pieceStart = int(buffer.shownOffset(from));
    const int inPiece = offset == -1 ? int(buffer.shownLength(from, position - from)) : offset - pieceStart;

    const PieceText piece(buffer.decode(from, to - from));
    QString found;
    switch (side) {
    case Side::Before:
        found = piece.textBeforeOffset(inPiece, boundaryType, startOffset, endOffset);
        break;
    case Side::At:
        found = piece.textAtOffset(inPiece, boundaryType, startOffset, endOffset);
        break;
    case Side::After:
        found = piece.textAfterOffset(inPiece, boundaryType, startOffset, endOffset);
        break;
    }
    if (*startOffset >= 0) {
        *startOffset += pieceStart;
        *endOffset += pieceStart;
    }
    return found;
}

QString EditorAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    // One font and no formatting: a single run over the whole text.
    const int count = characterCount();
    if (offset != -1 && (offset < 0 || offset > count)) {
        *startOffset = *endOffset = -1;
        return {};
    }
    *startOffset = 0;
    *endOffset = count;
    const QFont font = view()->font();
    return QStringLiteral("font-family:\"%1\";font-size:%2pt;").arg(font.family()).arg(font.pointSizeF());
}

// ---- Caret and selection ----

int EditorAccessible::cursorPosition() const
{
    return int(view()->buffer().shownOffset(view()->caret()));
}

void EditorAccessible::setCursorPosition(int position)
{
    const qsizetype at = positionOf(position);
    view()->setSelection(at, at);
}

int EditorAccessible::selectionCount() const
{
    return view()->hasSelection() ? 1 : 0;
}

void EditorAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    const EditorView *v = view();
    if (selectionIndex != 0 || !v->hasSelection())
        return;
    const TextBuffer &buffer = v->buffer();
    *startOffset = int(buffer.shownOffset(v->selectionStart()));
    *endOffset = *startOffset + int(buffer.shownLength(v->selectionStart(), v->selectionEnd() - v->selectionStart()));
}

void EditorAccessible::select(int startOffset, int endOffset)
{
    view()->setSelection(positionOf(startOffset), positionOf(endOffset));
}

void EditorAccessible::addSelection(int startOffset, int endOffset)
{
    // There is only ever one selection: a new one replaces it.
    select(startOffset, endOffset);
}

void EditorAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0)
        select(startOffset, endOffset);
}

void EditorAccessible::removeSelection(int selectionIndex)
{
    EditorView *v = view();
    if (selectionIndex == 0 && v->hasSelection())
        v->setSelection(v->caret(), v->caret());
}

// ---- Geometry ----

QRect EditorAccessible::characterRect(int offset) const
{
    EditorView *v = view();
    const TextBuffer &buffer = v->buffer();
    const qsizetype position = positionOf(offset);
    if (offset < 0 || position >= buffer.size())
        return {};
    const QRect at = v->positionRect(position);
    if (at.isNull())
        return {};
    const qsizetype next = buffer.nextCharacter(position);
    const QRect after = v->positionRect(next);
    QRect shown;
    if (!after.isNull() && after.top() == at.top() && after.left() != at.left()) {
        shown = QRect(std::min(at.left(), after.left()), at.top(), std::abs(after.left() - at.left()), at.height());
    } else {
        // The last character of a row: as wide as the font draws it, a line
        // break as wide as a space.
        const QString character = buffer.decode(position, next - position);
        const QFontMetrics metrics(v->font());
        const int width = character == QLatin1String("\n") ? metrics.horizontalAdvance(u' ') : metrics.horizontalAdvance(character);
        shown = QRect(at.left(), at.top(), std::max(1, width), at.height());
    }
    return QRect(v->viewport()->mapToGlobal(shown.topLeft() + v->textOrigin()), shown.size());
}

int EditorAccessible::offsetAtPoint(const QPoint &point) const
{
    EditorView *v = view();
    const QPoint inViewport = v->viewport()->mapFromGlobal(point);
    if (!v->viewport()->rect().contains(inViewport))
        return -1;
    const QPoint inText = inViewport - v->textOrigin();
    const TextBuffer &buffer = v->buffer();
    // The view gives the caret position nearest the point; the character
    // under the point is the one before it when the point is left of it.
    qsizetype position = v->positionAt(inText);
    const QRect at = v->positionRect(position);
    if (position > 0 && !at.isNull() && inText.x() < at.left()) {
        const qsizetype before = buffer.previousCharacter(position);
        const QRect rect = v->positionRect(before);
        if (!rect.isNull() && rect.top() == at.top())
            position = before;
    }
    return int(buffer.shownOffset(position));
}

void EditorAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    // The start last, so that it is the part shown when not all fits.
    EditorView *v = view();
    v->ensureVisible(positionOf(endIndex));
    v->ensureVisible(positionOf(startIndex));
}

// ---- Editing ----

void EditorAccessible::deleteText(int startOffset, int endOffset)
{
    select(std::min(startOffset, endOffset), std::max(startOffset, endOffset));
    view()->deleteSelection();
}

void EditorAccessible::insertText(int offset, const QString &text)
{
    setCursorPosition(offset);
    view()->insertText(text);
}

void EditorAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    select(std::min(startOffset, endOffset), std::max(startOffset, endOffset));
    view()->insertText(text);
}
