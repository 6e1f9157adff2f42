/*
 * Helps with HTML while it is typed, by watching the editor's keys and adding edits of its own
 * around them. A key arrives in eventFilter(), which leaves it to the editor or hands it to
 * typed() or erased(); these pass it on and then add an end tag or rename the pair's other name.
 * Most decisions come from windowAround(), which joins a bounded piece of text with the lexer's
 * state at its start. All positions are byte offsets in the document, so those kept between calls
 * are moved in changed() and dropped in reset(). passing_ and editing_ keep the help from reacting
 * to its own work.
 */
#include "markuphelp.h"

#include "completionpopup.h"
#include "editor.h"
#include "editorconfig.h"
#include "highlighter.h"
#include "tagclosing.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <cstring>

#include <utility>

namespace {

// How far the commands and the renaming look to each side of the caret or selection. It bounds the
// cost of a call, and also how far away a partner can be found.
constexpr qsizetype kReach = kMarkupReach;
// Marking the pair costs a read at every caret move: a shorter reach.
constexpr qsizetype kMarkReach = 32 * 1024;
// Enough for the tag the caret is in.
constexpr qsizetype kTagReach = 4096;
// What lies after the caret that closing a tag looks at.
constexpr qsizetype kClosingAhead = 256;
// How much of the document tells its unit of indentation.
constexpr qsizetype kIndentSample = 64 * 1024;

// ASCII only, and independent of the locale. Any byte of a multi-byte UTF-8 character fails, so a
// name that holds one is neither wrapped in nor copied to its partner.
bool isNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
        || c == ':' || c == '.';
}

// Both ends count, since a caret right after the last letter can still extend the name. In "<div>"
// the name is 1 to 4, and carets 1 and 4 are both within it.
bool within(qsizetype position, TextRange range)
{
    return range.start <= position && position <= range.end;
}

// Where a text range lies after `removed` bytes at `position` became
// `inserted` bytes; the edit lies outside it or at its edges.
TextRange shifted(TextRange range, qsizetype position, qsizetype removed, qsizetype inserted)
{
    // Text inserted exactly at the end does not stop here and extends the range: one byte at 13
    // turns 10..13 into 10..14.
    if (position > range.end)
        return range;
    const qsizetype delta = inserted - removed;
    // The edit lies wholly in front, so both ends move: two bytes removed at 5 turn 10..13 into
    // 8..11. The second test leaves out an insertion right at the start, which makes the range
    // grow instead, as typing in front of a name's first letter should.
    if (position + removed <= range.start && position < range.start)
        return {range.start + delta, range.end + delta};
    return {range.start, range.end + delta};
}

} // namespace

MarkupHelp::MarkupHelp(Editor &editor, TextDocument &document, QObject *parent)
    : QObject(parent), editor_(editor), document_(document), popup_(new CompletionPopup(&editor))
{
    // The destructor undoes these three registrations in reverse order; one added here needs its
    // counterpart there.
    document_.addObserver(this);
    editor_.addPaintProvider(this);
    editor_.watchKeys(this);
    // Every caret move looks for the pair again. The test of editing_ keeps caret moves during the
    // help's own edits, such as renaming a partner while the list is open, from filling the list
    // again.
    connect(&editor_, &Editor::selectionChanged, this, [this] {
        markPairAtCaret();
        // The list follows the caret, or goes where there is nothing to complete.
        if (popup_->isVisible() && !editing_)
            complete();
    });
    connect(popup_, &CompletionPopup::accepted, this, [this](const CompletionItem &item) {
        popup_->hide();
        // complete() stored where the typed part starts; its end is taken from the caret as it is
        // now. The max keeps the length from going negative if the caret lies before the start.
        const qsizetype start = completing_.start;
        const qsizetype end = std::max(document_.caret(), start);
        editing_ = true;
        document_.replace(start, end - start, item.text, EditHistory::Kind::Other);
        editing_ = false;
        // caretBack counts from the end of the inserted text: 7 bytes inserted at 100 with a
        // caretBack of 1 leave the caret at 106.
        const qsizetype caret = start + item.text.size() - item.caretBack;
        editor_.selectBytes(caret, caret);
    });
}

MarkupHelp::~MarkupHelp()
{
    editor_.unwatchKeys(this);
    editor_.removePaintProvider(this);
    document_.removeObserver(this);
}

// The range is cut to the document: position 100 with 4096 bytes back starts at 0. Callers treat
// an empty result as nothing to do.
std::optional<MarkupHelp::Window> MarkupHelp::windowAround(qsizetype position, qsizetype back, qsizetype ahead) const
{
    const TextBuffer &buffer = document_.buffer();
    const qsizetype start = std::max<qsizetype>(0, position - back);
    const qsizetype end = std::min(buffer.size(), position + ahead);
    const std::optional<HtmlLexState> state = editor_.lexStateAt(start);
    if (!state)
        return std::nullopt;
    // The bytes are stored in the window first and the markup is built from that stored copy, so
    // that views taken from it refer to bytes that live as long as the window.
    std::optional<Window> window(Window{buffer.bytes(start, end - start), {}});
    window->markup = {window->bytes, start, *state};
    return window;
}

// Returning true means the key has been dealt with here, passing it on included; false lets the
// editor handle it as usual.
bool MarkupHelp::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut)
        popup_->hide();
    // passOn() sends the same event through this filter again. Without the test of passing_ it
    // would be passed on without end.
    if (event->type() != QEvent::KeyPress || passing_)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // The list is asked first, so a key it takes is neither typed nor used to break a line.
    if (popup_->takeKey(*key))
        return true;
    if (document_.isReplacing())
        return false;
    // Shift is left out on purpose: many layouts need it for '<' and '>'.
    const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && indentingLines_) {
        // The window is read before the key goes through, up to the selection's start, because the
        // new line's indentation follows from the text in front of the break. Enter replaces a
        // selection, so what is in it does not count.
        const std::optional<Window> window = windowAround(document_.selectionStart(), kReach, 0);
        passOn(watched, event);
        if (window)
            indentBrokenLine(indentAfterBreak(window->markup, window->markup.offset + window->bytes.size(), indentUnit()));
        return true;
    }
    if (plain && (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) && !document_.hasSelection())
        return erased(watched, key);
    // Only a single printable ASCII character goes further, which makes the conversion to one byte
    // exact. Other text is left to the editor alone.
    const QString text = key->text();
    if (!plain || text.size() != 1 || text[0].unicode() >= 0x80 || !text[0].isPrint())
        return false;
    return typed(watched, key, char(text[0].unicode()));
}

// sendEvent() returns after the event has been handled, so the callers can go on from the text and
// caret as the key left them.
void MarkupHelp::passOn(QObject *watched, QEvent *event)
{
    passing_ = true;
    QCoreApplication::sendEvent(watched, event);
    passing_ = false;
}

bool MarkupHelp::typed(QObject *watched, QKeyEvent *event, char c)
{
    // The key will replace the selection, so what typeOver_ remembers is dropped and the editor
    // does the rest.
    if (document_.hasSelection()) {
        typeOver_.clear();
        return false;
    }
    const qsizetype caret = document_.caret();
    // Plain typing comes back as nothing to remove and a text of one byte. Any other answer means
    // the key is not passed on, and the caret is placed here instead.
    const TypeOver::Typed typed = typeOver_.type(caret, c);
    if (typed.remove > 0 || typed.text.size() != 1) {
        // Typed over what the help added: the caret moves on.
        popup_->hide();
        editing_ = true;
        // The '<' typed in front of an end tag goes again, and leaves the
        // typing's step as though never typed.
        if (typed.remove > 0)
            document_.replace(caret - typed.remove, typed.remove, typed.text, EditHistory::Kind::TakingBackTyping);
        editing_ = false;
        // With nothing removed, no text and a move of 1, caret 20 becomes 21. With one byte
        // removed, no text and a move of 2, caret 21 becomes 22.
        const qsizetype at = caret - typed.remove + typed.text.size() + typed.move;
        editor_.selectBytes(at, at);
        return true;
    }
    // The pair has to be found before the key is passed on, since afterwards its two names differ.
    // inTagName() is the cheap test that spares most keys the reading of a large window.
    const std::optional<TagPair> pair = isNameByte(c) && inTagName(caret) ? pairAround(caret, kReach) : std::nullopt;
    if (pair && (within(caret, pair->startName) || within(caret, pair->endName))) {
        // The step spans the key's own edit and the partner's, so the names are undone together.
        // The size taken before the key tells renamePartner() how far the text grew.
        TextDocument::CompoundEdit step(document_);
        const qsizetype size = document_.buffer().size();
        passOn(watched, event);
        renamePartner(*pair, caret, size);
        return true;
    }
    passOn(watched, event);
    addAfterTyped(c);
    return true;
}

bool MarkupHelp::erased(QObject *watched, QKeyEvent *event)
{
    const qsizetype caret = document_.caret();
    // The byte the key takes must be a name's, and one must be left.
    const qsizetype erasedAt = event->key() == Qt::Key_Backspace ? caret - 1 : caret;
    const std::optional<TagPair> pair = inTagName(caret) || inTagName(caret + 1) ? pairAround(caret, kReach) : std::nullopt;
    // With "div" at 1 to 4, Backspace at caret 4 takes byte 3 and is inside; at caret 1 it would
    // take the '<' and is not. A name of one letter is left to the editor, as its partner cannot
    // be given an empty name.
    const auto inside = [&](TextRange name) { return name.start <= erasedAt && erasedAt < name.end && name.end - name.start > 1; };
    if (!pair || !(inside(pair->startName) || inside(pair->endName)))
        return false;
    TextDocument::CompoundEdit step(document_);
    const qsizetype size = document_.buffer().size();
    passOn(watched, event);
    // The erased byte's position is passed and not the caret, which Backspace has moved.
    renamePartner(*pair, erasedAt, size);
    return true;
}

void MarkupHelp::addAfterTyped(char c)
{
    const qsizetype caret = document_.caret();
    if (c == '<' || c == '&') {
        complete();
        return;
    }
    const bool closing = c == '>';
    // The caret is already after the typed character, so for "</" the '<' is two bytes back: with
    // the caret at 10 the '/' is byte 9 and byteBefore(9) gives byte 8.
    if (popup_->isVisible() || !closingTags_ || !(closing || (c == '/' && byteBefore(caret - 1) == '<')))
        return;
    // After '>' only the tag just ended matters, so a short reach will do. After "</" the open
    // element has to be found, which may start much further back.
    const std::optional<Window> window = windowAround(caret, closing ? kTagReach : kReach, kClosingAhead);
    if (!window)
        return;
    const QByteArray added = closing ? endTagAfterTypedClose(window->markup, caret) : endTagCompletion(window->markup, caret);
    if (added.isEmpty())
        return;
    editing_ = true;
    {
        // The inner block ends the undo step while editing_ is still set.
        TextDocument::CompoundEdit step(document_);
        qsizetype at = caret;
        // "</" typed alone on its line: the line goes back a level.
        const QByteArrayView before = window->markup.before(caret);
        // The 2 stands for the "</" itself. In a line of four spaces and "</", with a unit of two
        // spaces, the indentation is four bytes; the last two go and the insertion point moves
        // back by two. With no line break in the window, lastIndexOf() gives -1 and the line
        // starts at 0.
        const qsizetype lineStart = before.lastIndexOf('\n') + 1;
        const QByteArrayView indentation = before.sliced(lineStart, before.size() - 2 - lineStart);
        const QByteArray unit = indentUnit();
        if (!closing && indentation.endsWith(unit) && indentation.trimmed().isEmpty()) {
            document_.replace(window->markup.offset + before.size() - 2 - unit.size(), unit.size(), {}, EditHistory::Kind::Other);
            at -= unit.size();
        }
        document_.replace(at, 0, added, EditHistory::Kind::Other);
        if (closing)
            editor_.selectBytes(at, at);
        else
            editor_.selectBytes(at + added.size(), at + added.size());
        // Told after the edits, since changed() reports each of them to typeOver_ as well. The
        // caret is before an added end tag, but after a completed one.
        typeOver_.added(at, added, closing ? TypeOver::Caret::Before : TypeOver::Caret::After);
    }
    editing_ = false;
}

void MarkupHelp::indentBrokenLine(const QByteArray &indentation)
{
    if (indentation.isEmpty())
        return;
    editing_ = true;
    document_.replace(document_.caret(), 0, indentation, EditHistory::Kind::Other);
    editing_ = false;
}

// Takes the pair as it was before the key. Say the names are at 1..2 and 20..21 and a letter is
// typed at 2: delta is 1, the edited name is now 1..3 and the partner has moved to 21..22.
void MarkupHelp::renamePartner(const TagPair &before, qsizetype editAt, qsizetype sizeBefore)
{
    // The name the user edited, as it is now, and where the other one is.
    const bool editedStart = within(editAt, before.startName);
    const TextRange edited = editedStart ? before.startName : before.endName;
    const TextRange other = editedStart ? before.endName : before.startName;
    const qsizetype delta = document_.buffer().size() - sizeBefore;
    const TextRange now{edited.start, edited.end + delta};
    const QByteArray name = document_.buffer().bytes(now.start, now.end - now.start);
    // If the edit left no valid name, the partner keeps its old one.
    if (name.isEmpty() || !std::all_of(name.begin(), name.end(), isNameByte))
        return;
    // Only a partner behind the edit has moved. A start name lies in front of an edited end name
    // and stays where it was.
    const TextRange target = editedStart ? TextRange{other.start + delta, other.end + delta} : other;
    const qsizetype caret = document_.caret();
    editing_ = true;
    document_.replace(target.start, target.end - target.start, name, EditHistory::Kind::Other);
    editing_ = false;
    // A start name that changes length moves the caret in the end tag: if one byte becomes two,
    // caret 22 goes to 23.
    const qsizetype moved = editedStart ? caret : caret + name.size() - (target.end - target.start);
    editor_.selectBytes(moved, moved);
}

std::optional<TagPair> MarkupHelp::pairAround(qsizetype position, qsizetype reach) const
{
    const std::optional<Window> window = windowAround(position, reach, reach);
    return window ? tagPairAt(window->markup, position) : std::nullopt;
}

char MarkupHelp::byteBefore(qsizetype position) const
{
    // Past either end of the text there is no byte: the caret may stand at
    // the end, where the byte after it is asked for.
    const TextBuffer &buffer = document_.buffer();
    return position > 0 && position <= buffer.size() ? buffer.bytes(position - 1, 1).front() : '\0';
}

// A cheap test that needs no lexer state: the last '<' must be nearer than the last '>'. With
// neither in reach both are -1 and the answer is no.
bool MarkupHelp::inTag(qsizetype position) const
{
    const qsizetype start = std::max<qsizetype>(0, position - kTagReach);
    const QByteArray before = document_.buffer().bytes(start, position - start);
    return before.lastIndexOf('<') > before.lastIndexOf('>');
}

// Walks back over name bytes, then over one '/', and expects a '<'. "</di" passes, and so does a
// caret right after '<'; "<a hr" stops at the space and fails.
bool MarkupHelp::inTagName(qsizetype position) const
{
    const qsizetype start = std::max<qsizetype>(0, position - 256);
    const QByteArray before = document_.buffer().bytes(start, position - start);
    qsizetype at = before.size();
    while (at > 0 && isNameByte(before[at - 1]))
        --at;
    if (at > 0 && before[at - 1] == '/')
        --at;
    return at > 0 && before[at - 1] == '<';
}

std::optional<BytePair> MarkupHelp::bracketsAround(qsizetype position, qsizetype reach) const
{
    // Only next to a bracket or a quote is the window read.
    const auto marks = [](char c) { return c && std::strchr("()[]{}\"'", c); };
    // The byte after the caret is looked at first, then the one before it.
    if (!marks(byteBefore(position + 1)) && !marks(byteBefore(position)))
        return std::nullopt;
    const std::optional<Window> window = windowAround(position, reach, reach);
    return window ? bracketPairAt(window->markup, position) : std::nullopt;
}

void MarkupHelp::markPairAtCaret()
{
    std::optional<MarkedPair> marked;
    const qsizetype caret = document_.caret();
    if (!document_.hasSelection()) {
        // A tag pair comes before brackets, which are tried when the caret is not in a tag or no
        // pair is found. A bracket is marked as a range of one byte.
        if (const std::optional<TagPair> pair = inTag(caret) ? pairAround(caret, kMarkReach) : std::nullopt)
            marked = MarkedPair{pair->startName, pair->endName};
        else if (const std::optional<BytePair> brackets = bracketsAround(caret, kMarkReach))
            marked = MarkedPair{{brackets->open, brackets->open + 1}, {brackets->close, brackets->close + 1}};
    }
    const auto same = [](const std::optional<MarkedPair> &a, const std::optional<MarkedPair> &b) {
        return a.has_value() == b.has_value() && (!a || (a->first == b->first && a->second == b->second));
    };
    // This runs at every caret move, so the text is repainted only when the marks differ.
    if (same(marked, marked_))
        return;
    marked_ = marked;
    editor_.repaintText();
}

std::vector<TextMark> MarkupHelp::marks(qsizetype from, qsizetype to) const
{
    if (!marked_)
        return {};
    QTextCharFormat format;
    QColor mark = editor_.palette().color(QPalette::Highlight);
    mark.setAlpha(70);
    format.setBackground(mark);
    std::vector<TextMark> marks;
    // Only names that overlap the range asked for are returned; one that ends exactly at its start
    // is left out.
    for (const TextRange &name : {marked_->first, marked_->second})
        if (name.end > from && name.start < to)
            marks.push_back({name.start, name.end, format});
    return marks;
}

// Called for the help's own edits too. The marks are moved along so that they stay on their names
// until the next caret move looks for the pair again.
void MarkupHelp::changed(const DocumentChange &change)
{
    typeOver_.edited(change.position, change.removed.size(), change.inserted);
    if (marked_) {
        marked_->first = shifted(marked_->first, change.position, change.removed.size(), change.inserted);
        marked_->second = shifted(marked_->second, change.position, change.removed.size(), change.inserted);
    }
}

// All of this described the old text: positions in it, and a unit of indentation that may have
// been read from it.
void MarkupHelp::reset()
{
    typeOver_.clear();
    marked_.reset();
    indentUnit_.clear();
    popup_->hide();
}

// Another path may have other .editorconfig settings, so the unit is worked out again at its next
// use.
void MarkupHelp::setFilePath(const QString &path)
{
    filePath_ = path;
    indentUnit_.clear();
}

// The .editorconfig files come first, then the start of the text. The result is kept, and edits do
// not clear it, so the unit stays the same until a reset or a new path.
QByteArray MarkupHelp::indentUnit() const
{
    if (indentUnit_.isEmpty())
        indentUnit_ = editorConfigIndent(filePath_);
    if (indentUnit_.isEmpty())
        indentUnit_ = indentUnitOf(document_.buffer().bytes(0, std::min(document_.buffer().size(), kIndentSample)), "  ");
    return indentUnit_;
}

TextRange MarkupHelp::selectedLines() const
{
    const TextBuffer &buffer = document_.buffer();
    const qsizetype first = buffer.lineOf(document_.selectionStart());
    qsizetype end = document_.selectionEnd();
    qsizetype last = buffer.lineOf(end);
    // A selection that ends at a line's start leaves that line out.
    if (last > first && end == buffer.lineStart(last))
        --last;
    return {buffer.lineStart(first), buffer.lineEnd(last)};
}

void MarkupHelp::closeTag()
{
    const qsizetype caret = document_.caret();
    const std::optional<Window> window = windowAround(caret, kReach, kClosingAhead);
    if (!window || document_.hasSelection())
        return;
    // As though "</" were typed here.
    const QByteArray before = window->markup.before(caret).toByteArray() + "</";
    // The "</" exists only in this copy; the document is untouched until a completion is found. A
    // completion of "div>" then puts "</div>" in as a single edit.
    const MarkupWindow typed{before, window->markup.offset, window->markup.state};
    const QByteArray completion = endTagCompletion(typed, typed.offset + before.size());
    if (completion.isEmpty())
        return;
    document_.replace(caret, 0, "</" + completion, EditHistory::Kind::Other);
}

void MarkupHelp::goToMatchingTag()
{
    const qsizetype caret = document_.caret();
    const std::optional<TagPair> pair = pairAround(caret, kReach);
    if (!pair) {
        // A bracket or a quote: to the outer side of its partner.
        if (const std::optional<BytePair> brackets = bracketsAround(caret, kReach)) {
            // Either side of a bracket counts. With brackets at 5 and 9, carets 5 and 6 go to 10,
            // and carets 9 and 10 go to 5, so repeating the command goes back and forth.
            const bool atOpen = caret == brackets->open || caret == brackets->open + 1;
            const qsizetype to = atOpen ? brackets->close + 1 : brackets->open;
            editor_.selectBytes(to, to);
        }
        return;
    }
    const bool inStart = within(caret, pair->startTag);
    const TextRange to = inStart ? pair->endName : pair->startName;
    const TextRange from = inStart ? pair->startName : pair->endName;
    // The caret keeps its place within the name: with names at 1..4 and 20..23, caret 3 goes to
    // 22. The clamp handles a caret in the rest of the tag: before the name it goes to the name's
    // start, in the attributes to its end.
    const qsizetype offset = std::clamp(caret - from.start, qsizetype(0), to.end - to.start);
    editor_.selectBytes(to.start + offset, to.start + offset);
}

void MarkupHelp::selectElement()
{
    const qsizetype start = document_.selectionStart();
    const qsizetype end = document_.selectionEnd();
    // The reach ahead is counted from the selection's start, so its length is added to look
    // equally far past its end.
    const std::optional<Window> window = windowAround(start, kReach, end - start + kReach);
    if (!window)
        return;
    if (const std::optional<TextRange> element = enclosingElement(window->markup, {start, end}))
        editor_.selectBytes(element->start, element->end);
}

void MarkupHelp::wrapInTag(const QByteArray &name)
{
    if (name.isEmpty() || !std::all_of(name.begin(), name.end(), isNameByte))
        return;
    const qsizetype start = document_.selectionStart();
    const qsizetype end = document_.selectionEnd();
    TextDocument::CompoundEdit step(document_);
    // The end tag goes in first, so that start is still right for the start tag. Without a
    // selection the two tags meet at the caret.
    document_.replace(end, 0, "</" + name + '>', EditHistory::Kind::Other);
    document_.replace(start, 0, '<' + name + '>', EditHistory::Kind::Other);
    // The 5 counts the brackets and the slash of both tags. Wrapping 10..14 in "b" adds 3 and 4
    // bytes, which is 2 + 5, and selects 10..21.
    editor_.selectBytes(start, end + 2 * name.size() + 5);
}

void MarkupHelp::toggleComment()
{
    const qsizetype start = document_.selectionStart();
    const std::optional<Window> window = windowAround(start, kReach, kClosingAhead);
    if (!window)
        return;
    const CommentStyle style = commentStyleAt(window->markup, start);
    // Line comments take whole lines; the others the selection, or the
    // caret's line without its indentation.
    TextRange range{start, document_.selectionEnd()};
    if (style == CommentStyle::Script || !document_.hasSelection()) {
        range = selectedLines();
        if (style != CommentStyle::Script) {
            const QByteArray line = document_.buffer().bytes(range.start, range.end - range.start);
            const QByteArray trimmed = line.trimmed();
            if (trimmed.isEmpty())
                return;
            // Only the text without the blanks around it is commented: a line of two spaces, "<p>"
            // and a space gives a range that starts 2 bytes in and is 3 long.
            range.start += line.indexOf(trimmed);
            range.end = range.start + trimmed.size();
        }
    }
    const QByteArray text = document_.buffer().bytes(range.start, range.end - range.start);
    const QByteArray toggled = toggledComment(text, style);
    document_.replace(range.start, range.end - range.start, toggled, EditHistory::Kind::Other);
    // Selecting the result lets a second toggle work on the same text.
    editor_.selectBytes(range.start, range.start + toggled.size());
}

void MarkupHelp::shiftLines(Shift shift)
{
    const TextRange lines = selectedLines();
    const QByteArray text = document_.buffer().bytes(lines.start, lines.end - lines.start);
    const QByteArray shiftedText = shiftedLines(text, indentUnit(), shift);
    // Lines that do not change, such as unindented ones moved out, make no edit and so no undo
    // step.
    if (shiftedText == text)
        return;
    document_.replace(lines.start, lines.end - lines.start, shiftedText, EditHistory::Kind::Other);
    editor_.selectBytes(lines.start, lines.start + shiftedText.size());
}

void MarkupHelp::complete()
{
    const qsizetype caret = document_.caret();
    // Nothing after the caret is read, so the offer depends on the text in front of it alone.
    const std::optional<Window> window = windowAround(caret, kTagReach, 0);
    const CompletionContext context = window ? completionContextAt(window->markup, caret) : CompletionContext{};
    if (context.kind == CompletionKind::None || document_.hasSelection()) {
        popup_->hide();
        return;
    }
    // Kept for the accepted handler, which starts its replacement here. Each caret move with the
    // list open runs this again and renews it.
    completing_ = context.typed;
    const QByteArray typed = document_.buffer().bytes(context.typed.start, context.typed.end - context.typed.start);
    popup_->offer(completionItems(context, typed), editor_.caretRect());
}
