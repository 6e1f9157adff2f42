/*
 * Finds the misspelled words in the part of a document being painted, and answers for them in tool
 * tips and the context menu. Painting calls marks(), which reads the missing stretches, each scan
 * starting from the end state of the text before it, and looks their words up in the dictionaries.
 * An edit drops the stretches from its position on, keeps their marks in moved_ and starts the
 * pause, during which marks() reads nothing. The cached stretches stay sorted and free of overlap,
 * which the binary searches depend on; the const painting path changes them through mutable
 * members.
 */
#include "spellingmarks.h"

#include "application.h"
#include "editor.h"
#include "spelling.h"
#include "viewmetrics.h"

#include <QAction>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>

#include <algorithm>

namespace {

// How far past a stretch's nominal end a cut after a space or a '>' is
// looked for.
constexpr qsizetype kCutSearch = 256;
// The page's <html lang> is looked for in its first bytes.
constexpr qsizetype kPageLangBytes = 4096;

// A cut right after one of these bytes does not split a word.
bool endsAStretch(char c)
{
    return c == ' ' || c == '\t' || c == '>';
}

} // namespace

SpellingMarks::SpellingMarks(Editor &editor, TextDocument &document, SpellingDictionaries &dictionaries, QObject *parent)
    : QObject(parent), editor_(editor), document_(document), dictionaries_(dictionaries)
{
    pause_.setSingleShot(true);
    pause_.setInterval(kPause);
    connectHandler(&pause_, &QTimer::timeout, this, [this] {
        // The repaint reads the dropped stretches again and finds their wrong words afresh; marks
        // left in moved_ would be painted a second time.
        moved_.clear();
        editor_.repaintText();
    });
    connectHandler(&dictionaries_, &SpellingDictionaries::changed, this, [this] {
        if (on_) {
            forget();
            editor_.repaintText();
        }
    });
    document_.addObserver(this);
    editor_.addPaintProvider(this);
    editor_.watchToolTips(this);
}

SpellingMarks::~SpellingMarks()
{
    editor_.removePaintProvider(this);
    document_.removeObserver(this);
}

void SpellingMarks::setOn(bool on)
{
    if (on == on_)
        return;
    on_ = on;
    // Needed when turning on as well: changed() ignores edits while the marks are off, so
    // positions kept from before could be out of date.
    forget();
    editor_.repaintText();
}

void SpellingMarks::forget()
{
    stretches_.clear();
    moved_.clear();
    pageLang_.reset();
}

// ---- Stretches ----

qsizetype SpellingMarks::cutAfter(qsizetype candidate, qsizetype lineEnd) const
{
    const TextBuffer &buffer = document_.buffer();
    // The byte before p is the one tested, so the candidate itself is the cut when a space or '>'
    // stands just before it. The search goes at most 256 bytes further and not past the line's
    // end.
    const qsizetype last = std::min(candidate + kCutSearch, lineEnd);
    for (qsizetype p = candidate; p <= last; ++p) {
        if (endsAStretch(buffer.at(p - 1)))
            return p;
    }
    // No place to cut was found, so a word may be split here, but not a character of several
    // bytes.
    return buffer.characterStart(last);
}

// A line's stretches start at its start and at the first cut after each
// multiple of kStretchBytes into it, so that where they lie depends only on
// the line's bytes before them.
qsizetype SpellingMarks::stretchStartOf(qsizetype position) const
{
    const TextBuffer &buffer = document_.buffer();
    const qsizetype line = buffer.lineOf(position);
    const qsizetype lineStart = buffer.lineStart(line);
    const qsizetype lineEnd = buffer.lineEnd(line);
    // Tries the nearest multiple first. In a line starting at 0 with its cut at 4100, position
    // 5000 gives k = 1 and the stretch at 4100; position 4098 also gives k = 1, but the cut lies
    // after it, so the stretch is the one at the line's start.
    for (qsizetype k = (position - lineStart) / kStretchBytes; k > 0; --k) {
        const qsizetype candidate = lineStart + k * kStretchBytes;
        if (candidate >= lineEnd)
            continue;
        const qsizetype cut = cutAfter(candidate, lineEnd);
        // A cut at the line's end starts no stretch. stretchEnd() applies the same test, so that
        // both methods agree on the borders.
        if (cut <= position && cut < lineEnd)
            return cut;
    }
    return lineStart;
}

qsizetype SpellingMarks::stretchEnd(qsizetype start) const
{
    const TextBuffer &buffer = document_.buffer();
    const qsizetype line = buffer.lineOf(start);
    const qsizetype lineStart = buffer.lineStart(line);
    const qsizetype lineEnd = buffer.lineEnd(line);
    const qsizetype next = line + 1 < buffer.lineCount() ? buffer.lineStart(line + 1) : buffer.size();
    // A start may lie up to 256 bytes past its multiple, and the division takes that off again:
    // 4100 / 4096 + 1 = 2, so the next cut is looked for from 8192.
    const qsizetype candidate = lineStart + ((start - lineStart) / kStretchBytes + 1) * kStretchBytes;
    // The last stretch of a line takes in the line break and ends where the next line starts, so
    // stretches adjoin without gaps.
    if (candidate >= lineEnd)
        return next;
    const qsizetype cut = cutAfter(candidate, lineEnd);
    return cut > start && cut < lineEnd ? cut : next;
}

// Read once and kept. An empty array means that no language was found, which is different from no
// value, meaning not looked yet.
QByteArray SpellingMarks::pageLang() const
{
    if (!pageLang_) {
        const TextBuffer &buffer = document_.buffer();
        const QByteArray head = buffer.bytes(0, std::min(buffer.size(), kPageLangBytes));
        std::vector<SpellingWord> words;
        SpellingScan scan(buffer.encoding());
        scan.read(head, 0, words);
        const auto &open = scan.state().open;
        const auto html = std::find_if(open.begin(), open.end(), [](const SpellingScan::Open &o) { return o.name == "html"; });
        pageLang_ = html != open.end() ? html->lang : QByteArray();
    }
    return *pageLang_;
}

std::optional<SpellingScan::State> SpellingMarks::stateAt(qsizetype start) const
{
    if (start == 0)
        return SpellingScan::State{};
    const auto before = std::lower_bound(stretches_.begin(), stretches_.end(), start,
                                         [](const Stretch &s, qsizetype at) { return s.start < at; });
    // The usual case when reading forward: the stretch just before ends exactly here, and its end
    // state is the one wanted.
    if (before != stretches_.begin() && std::prev(before)->end == start)
        return std::prev(before)->endState;
    // Read on from a little before, what was opened earlier being unknown
    // but for the page's language.
    const qsizetype from = stretchStartOf(std::max<qsizetype>(0, start - kReachBack));
    SpellingScan::State state;
    if (from > 0) {
        const std::optional<HtmlLexState> lex = editor_.lexStateAt(from);
        if (!lex)
            return std::nullopt;
        state.lex = *lex;
        const QByteArray lang = pageLang();
        // Stands in for the page's html element, which was opened before the place where reading
        // begins.
        if (!lang.isEmpty())
            state.open.push_back({"html", lang, false, 0});
    }
    // Both ends are stretch starts, so going from end to end lands exactly on start. Stretches
    // already cached are used as they are; the others are read and cached on the way.
    for (qsizetype at = from; at < start;) {
        const Stretch *read = stretchAt(at);
        if (!read)
            read = &readStretch(at, std::move(state));
        state = read->endState;
        at = read->end;
    }
    return state;
}

// Finds a stretch by its exact start, not one that merely covers the position. The pointer holds
// until stretches_ next gains or loses an element.
SpellingMarks::Stretch *SpellingMarks::stretchAt(qsizetype start) const
{
    const auto found = std::lower_bound(stretches_.begin(), stretches_.end(), start,
                                        [](const Stretch &s, qsizetype at) { return s.start < at; });
    return found != stretches_.end() && found->start == start ? &*found : nullptr;
}

// The caller makes sure that no stretch with this start is cached yet. Inserting at the lower
// bound keeps the order, and makes earlier pointers into stretches_ invalid.
SpellingMarks::Stretch &SpellingMarks::readStretch(qsizetype start, SpellingScan::State state) const
{
    const TextBuffer &buffer = document_.buffer();
    Stretch stretch;
    stretch.start = start;
    stretch.end = stretchEnd(start);
    SpellingScan scan(buffer.encoding(), std::move(state));
    // The start goes along so that the words come out in document positions, which lookUp() uses
    // to decode them from the buffer.
    scan.read(buffer.bytes(start, stretch.end - start), start, stretch.words);
    stretch.endState = scan.state();
    const auto at = std::lower_bound(stretches_.begin(), stretches_.end(), start,
                                     [](const Stretch &s, qsizetype position) { return s.start < position; });
    return *stretches_.insert(at, std::move(stretch));
}

// Sorts the waiting words out: wrong ones become marks, right ones are dropped, and unknown ones
// wait in words for the next call, unless their dictionary is missing, when waiting would be of no
// use.
void SpellingMarks::lookUp(Stretch &stretch) const
{
    const TextBuffer &buffer = document_.buffer();
    std::vector<SpellingWord> unknown;
    for (SpellingWord &word : stretch.words) {
        const SpellingDictionaries::Verdict verdict =
            dictionaries_.status(word.lang) == SpellingDictionaries::Status::Ready
                ? dictionaries_.check(word.lang, buffer.decode(word.start, word.end - word.start))
                : SpellingDictionaries::Verdict::Unknown;
        if (verdict == SpellingDictionaries::Verdict::Wrong)
            stretch.wrong.push_back({word.start, word.end, word.lang});
        else if (verdict == SpellingDictionaries::Verdict::Unknown &&
                 dictionaries_.status(word.lang) != SpellingDictionaries::Status::Missing)
            unknown.push_back(std::move(word));
    }
    stretch.words = std::move(unknown);
    // Words settled in a later call are appended after those of an earlier one, so the order has
    // to be made again.
    std::sort(stretch.wrong.begin(), stretch.wrong.end(), [](const Wrong &a, const Wrong &b) { return a.start < b.start; });
}

void SpellingMarks::readStretches(qsizetype from, qsizetype to) const
{
    // Trimming happens only above the limit, and before any pointer into the vector is taken. What
    // lies within the reach back before the range stays, since stateAt() may need it.
    if (stretches_.size() > kMostStretches) {
        stretches_.erase(std::remove_if(stretches_.begin(), stretches_.end(),
                                        [&](const Stretch &s) { return s.end < from - kReachBack || s.start > to; }),
                         stretches_.end());
    }
    qsizetype at = stretchStartOf(from);
    // The second condition is for an empty range, as misspellingAt() asks for: with from and to
    // both 100 and a stretch starting at 100, the loop still runs once.
    while (at < to || (at == to && at == from)) {
        Stretch *stretch = stretchAt(at);
        if (!stretch) {
            std::optional<SpellingScan::State> state = stateAt(at);
            if (!state)
                return;
            stretch = &readStretch(at, std::move(*state));
        }
        if (!stretch->words.empty())
            lookUp(*stretch);
        // An empty stretch, as in an empty document, ends where it starts; going on from it would
        // loop forever.
        if (stretch->end <= at)
            return;
        at = stretch->end;
    }
}

// ---- Painting and edits ----

std::vector<TextMark> SpellingMarks::marks(qsizetype from, qsizetype to) const
{
    std::vector<TextMark> marks;
    if (!on_)
        return marks;
    // While typing, only what was read before stays, and the marks moved.
    if (!pause_.isActive())
        readStretches(from, to);
    const QTextCharFormat &format = editor_.viewMetrics().spellingMark;
    const auto add = [&](const Wrong &wrong) {
        // Both ends are exclusive: a mark that only touches the range is not painted.
        if (wrong.end > from && wrong.start < to)
            marks.push_back({wrong.start, wrong.end, format, GutterMark::Spelling});
    };
    // Searching by end works because stretches that do not overlap are sorted by their ends too.
    auto stretch = std::lower_bound(stretches_.begin(), stretches_.end(), from,
                                    [](const Stretch &s, qsizetype at) { return s.end <= at; });
    for (; stretch != stretches_.end() && stretch->start < to; ++stretch)
        std::for_each(stretch->wrong.begin(), stretch->wrong.end(), add);
    std::for_each(moved_.begin(), moved_.end(), add);
    return marks;
}

void SpellingMarks::changed(const DocumentChange &change)
{
    if (!on_)
        return;
    const qsizetype at = change.position;
    const qsizetype removedEnd = at + change.removed.size();
    const qsizetype shift = change.inserted - change.removed.size();
    // Replacing 3 bytes at 10 by 5 gives a shift of 2: a mark at 8 to 10 stays, one at 20 to 25
    // moves to 22 to 27, and one at 11 to 14 overlaps the removed bytes and is dropped.
    const auto move = [&](Wrong wrong, std::vector<Wrong> &into) {
        if (wrong.end <= at) {
            into.push_back(std::move(wrong));
        } else if (wrong.start >= removedEnd) {
            wrong.start += shift;
            wrong.end += shift;
            into.push_back(std::move(wrong));
        }
    };
    std::vector<Wrong> moved;
    moved.reserve(moved_.size());
    // Several edits may come within one pause, so marks moved by an earlier one move again.
    for (Wrong &wrong : moved_)
        move(std::move(wrong), moved);
    // A stretch's words and its end state follow from the bytes before its
    // end: those ending after the edit are read again after the pause.
    const auto first = std::lower_bound(stretches_.begin(), stretches_.end(), at,
                                        [](const Stretch &s, qsizetype position) { return s.end < position; });
    for (auto s = first; s != stretches_.end(); ++s) {
        for (Wrong &wrong : s->wrong)
            move(std::move(wrong), moved);
    }
    // A stretch ending exactly at the edit goes too, and so do all after it, because each end
    // state builds on the one before.
    stretches_.erase(first, stretches_.end());
    moved_ = std::move(moved);
    if (at < kPageLangBytes)
        pageLang_.reset();
    // Starting a running timer begins its interval anew, so the 250 ms count from the last edit.
    pause_.start();
}

void SpellingMarks::reset()
{
    pause_.stop();
    forget();
}

// ---- The words under the pointer ----

std::vector<SpellingMarks::Misspelling> SpellingMarks::misspellingsIn(qsizetype from, qsizetype to)
{
    std::vector<Misspelling> found;
    if (!on_)
        return found;
    // The answer is wanted now, so the pause is cut short and the moved marks give way to what is
    // read here.
    pause_.stop();
    moved_.clear();
    readStretches(from, to);
    const TextBuffer &buffer = document_.buffer();
    for (const Stretch &stretch : stretches_) {
        for (const Wrong &wrong : stretch.wrong) {
            // Unlike in marks(), both ends count, so a caret just after a word's last letter still
            // finds it.
            if (wrong.end >= from && wrong.start <= to)
                found.push_back({wrong.start, wrong.end, buffer.decode(wrong.start, wrong.end - wrong.start), wrong.lang});
        }
    }
    return found;
}

std::optional<SpellingMarks::Misspelling> SpellingMarks::misspellingAt(qsizetype position)
{
    for (Misspelling &m : misspellingsIn(position, position)) {
        if (m.start <= position && position <= m.end)
            return std::move(m);
    }
    return std::nullopt;
}

bool SpellingMarks::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ToolTip || !on_)
        return QObject::eventFilter(watched, event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const std::optional<qsizetype> position = editor_.positionUnder(help->globalPos());
    if (!position)
        return QObject::eventFilter(watched, event);
    // Only what the marks show now: a tip reads nothing.
    const auto shows = [&](const Wrong &wrong) { return wrong.start <= *position && *position <= wrong.end; };
    // The pointer stays valid through the method because nothing here changes the vectors it
    // points into.
    const Wrong *found = nullptr;
    for (const Stretch &stretch : stretches_) {
        const auto at = std::find_if(stretch.wrong.begin(), stretch.wrong.end(), shows);
        if (at != stretch.wrong.end())
            found = &*at;
    }
    const auto moved = std::find_if(moved_.begin(), moved_.end(), shows);
    if (moved != moved_.end())
        found = &*moved;
    if (!found)
        return QObject::eventFilter(watched, event);
    const QString word = document_.buffer().decode(found->start, found->end - found->start);
    QToolTip::showText(help->globalPos(),
                       QStringLiteral("\"%1\" is not in the dictionary (%2)")
                           .arg(word, QString::fromLatin1(dictionaries_.dictionaryOf(found->lang))),
                       static_cast<QWidget *>(watched));
    return true;
}

void SpellingMarks::addMenuItems(QMenu &menu, std::optional<qsizetype> position)
{
    // The old items go before anything else, so they disappear even when the new position has no
    // misspelling. With deleteLater() an item lives on until control is back in the event loop.
    for (QAction *item : menuItems_) {
        menu.removeAction(item);
        item->deleteLater();
    }
    menuItems_.clear();
    const std::optional<Misspelling> wrong = position ? misspellingAt(*position) : std::nullopt;
    if (!wrong)
        return;
    const auto add = [&](const QString &caption, const char *name, auto handler) {
        QAction *item = menu.addAction(caption);
        item->setObjectName(QString::fromLatin1(name));
        connectHandler(item, &QAction::triggered, this, handler);
        menuItems_.push_back(item);
    };
    // The separator is kept in the list as well, so that it is removed with the items next time.
    menuItems_.push_back(menu.addSeparator());
    // The handlers run after this method has returned, so they capture the word by value.
    const Misspelling word = *wrong;
    for (const QString &suggestion : dictionaries_.suggestions(word.lang, word.word, 5)) {
        // A single '&' in a caption marks a shortcut letter, so it is doubled: "R&D" becomes
        // "R&&D" and shows as "R&D". The handler inserts the suggestion itself, not the caption.
        add(QString(suggestion).replace(u'&', QStringLiteral("&&")), "Suggestion", [this, word, suggestion] {
            // Only while the word is still there as it was.
            if (document_.buffer().decode(word.start, word.end - word.start) != word.word)
                return;
            document_.replace(word.start, word.end - word.start, document_.buffer().storable(suggestion),
                              EditHistory::Kind::Other);
        });
    }
    add(QStringLiteral("Add to dictionary"), "AddToDictionary",
        [this, word] { dictionaries_.addToDictionary(word.lang, word.word); });
    add(QStringLiteral("Ignore"), "IgnoreWord", [this, word] { dictionaries_.ignore(word.lang, word.word); });
}
