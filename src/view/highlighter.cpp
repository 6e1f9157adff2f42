#include "highlighter.h"

#include "workers.h"

#include <QPalette>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <utility>

namespace {

// Past a piece's end, enough bytes to decide the kind of any bytes still
// waiting at it.
constexpr qsizetype kLookahead = 64;
// After an edit left the checkpoints short, the build starts again once
// typing pauses this many milliseconds: a thread's start is kept off the
// keystrokes, and a jump meanwhile starts it at once.
constexpr int kRestartDelay = 20;
// Threads a long text is built on side by side.
constexpr unsigned kBuildThreads = 4;
// Bytes the build lexes between two looks at whether it is to stop: an edit
// waits for that look.
constexpr qsizetype kStopCheckBytes = 16 * 1024;
// States noted beyond this many are dropped and found again.
constexpr std::size_t kMaxNoted = 8192;

// A tag's name shares the colour of its '<' and '>': one run for the three
// keeps layouts cheap, and a tag reads as one thing.
struct ColourSet {
    QRgb markup, attributeName, attributeValue, comment, reference, doctype, cdata, script, style;
};

// Readable at small sizes on a white and on a near-black base.
constexpr ColourSet kLight{0x1a4fa0, 0x9c4a16, 0x0a7336, 0x6a6f76, 0xb3261e, 0x6b3fa0, 0x7a5d00, 0x8a4b00, 0x005f73};
constexpr ColourSet kDark{0x82aaff, 0xffcb6b, 0xa5d6a7, 0x9aa3ad, 0xf78c6c, 0xc792ea, 0xe6c07b, 0xffb86c, 0x89ddff};

bool isBlank(const char *bytes, qsizetype length)
{
    return std::all_of(bytes, bytes + length, [](char c) { return c == ' ' || c == '\t'; });
}

// Turns the lexer's runs into formats over a piece's shown text.
class FormatCollector : public HtmlTokenSink {
public:
    FormatCollector(const QByteArray &bytes, qsizetype start, qsizetype end, bool utf8,
                    const std::array<QTextCharFormat, 11> &formats)
        : bytes_(bytes), start_(start), end_(end), utf8_(utf8), formats_(formats)
    {
    }

    void token(qsizetype start, qsizetype end, HtmlToken kind) override
    {
        start = std::max(start, start_);
        end = std::min(end, end_);
        if (start >= end || kind == HtmlToken::Text)
            return;
        const int from = indexAt(start);
        const int to = indexAt(end);
        // Spaces show no colour: they join the run before them, and fewer
        // runs make a cheaper layout.
        if (!ranges.isEmpty() && ranges.back().start + ranges.back().length == from &&
            (ranges.back().format == formats_[std::size_t(kind)] || isBlank(bytes_.constData() + (start - start_), end - start))) {
            ranges.back().length += to - from;
            return;
        }
        ranges.append({from, to - from, formats_[std::size_t(kind)]});
    }

    QList<QTextLayout::FormatRange> ranges;

private:
    // The runs come in order, so the count of UTF-16 units goes forward only.
    int indexAt(qsizetype position)
    {
        if (!utf8_)
            return int(position - start_);
        for (; counted_ < position; ++counted_) {
            const auto byte = static_cast<unsigned char>(bytes_[counted_ - start_]);
            if ((byte & 0xC0) != 0x80)
                units_ += byte >= 0xF0 ? 2 : 1;
        }
        return units_;
    }

    const QByteArray &bytes_;
    qsizetype start_;
    qsizetype end_;
    bool utf8_;
    const std::array<QTextCharFormat, 11> &formats_;
    qsizetype counted_ = start_;
    int units_ = 0;
};

// The kind of the first run the lexer finds.
class FirstKind : public HtmlTokenSink {
public:
    void token(qsizetype, qsizetype, HtmlToken token) override
    {
        if (!kind)
            kind = token;
    }
    std::optional<HtmlToken> kind;
};

} // namespace

// What a build found, handed from its thread to the window's.
class CheckpointBuild {
public:
    CheckpointBuild(TextBuffer::HeldRuns runs, qsizetype start)
        : runs_(std::move(runs)), start_(start), end_(start + runs_.first.size() + runs_.second.size())
    {
    }
    qsizetype start() const { return start_; }
    qsizetype end() const { return end_; }
    // On the build's threads: the held bytes from `from` to `to` into
    // `into`; false once the window has let go of them.
    bool copy(qsizetype from, qsizetype to, char *into)
    {
        const std::lock_guard lock(mutex_);
        if (!held_)
            return false;
        const qsizetype split = start_ + runs_.first.size();
        if (from < split) {
            const qsizetype upTo = std::min(to, split);
            std::memcpy(into, runs_.first.data() + (from - start_), std::size_t(upTo - from));
            into += upTo - from;
            from = upTo;
        }
        if (from < to)
            std::memcpy(into, runs_.second.data() + (from - split), std::size_t(to - from));
        return true;
    }
    // On the window's thread, before an edit: the bytes are let go of at
    // once, without waiting for the build's threads, which stop at their
    // next copy; so the edit copies nothing.
    void letGo()
    {
        const std::lock_guard lock(mutex_);
        held_ = false;
        runs_ = {};
    }
    // On the build's thread: says whether the window asked to hear of it.
    bool hand(LexCheckpoint found)
    {
        const std::lock_guard lock(mutex_);
        found_.push_back(found);
        if (found.position + Highlighter::kCheckpointBytes <= wakeAt_)
            return false;
        wakeAt_ = kNever;
        return true;
    }
    std::vector<LexCheckpoint> take()
    {
        const std::lock_guard lock(mutex_);
        return std::exchange(found_, {});
    }
    // Asks to hear when a checkpoint within reach of `position` is found;
    // false when one is there already.
    bool listen(qsizetype position)
    {
        const std::lock_guard lock(mutex_);
        if (!found_.empty() && found_.back().position + Highlighter::kCheckpointBytes > position)
            return false;
        wakeAt_ = position;
        return true;
    }

private:
    static constexpr qsizetype kNever = std::numeric_limits<qsizetype>::max();
    TextBuffer::HeldRuns runs_;
    const qsizetype start_;
    const qsizetype end_;
    bool held_ = true;
    std::mutex mutex_;
    std::vector<LexCheckpoint> found_;
    qsizetype wakeAt_ = kNever;
};

namespace {

// How a range was lexed: to its end (with the state there), or not, when
// stopped or when `found` said so.
struct RangeEnd {
    bool reached = false;
    HtmlLexState state;
};

// Lexes from a checkpoint to `to`, calling `found(checkpoint)` at each one due
// after it until it returns false.
template <typename Found>
RangeEnd lexRange(CheckpointBuild &build, LexCheckpoint from, qsizetype to, const JobControl &control, Found found)
{
    HtmlLexer lexer(from.state);
    qsizetype at = from.position;
    qsizetype due = at + Highlighter::kCheckpointBytes;
    std::vector<char> bytes(static_cast<std::size_t>(kStopCheckBytes));
    while (at < to) {
        const qsizetype next = std::min({to, due, at + kStopCheckBytes});
        if (control.stopRequested() || !build.copy(at, next, bytes.data()))
            return {};
        lexer.feed(bytes.data(), next - at, at, nullptr);
        at = next;
        if (at == due) {
            if (!found(LexCheckpoint{at, lexer.state()}))
                return {};
            due += Highlighter::kCheckpointBytes;
        }
    }
    return {true, lexer.state()};
}

// On the build's threads: lexes the held bytes from `start` on, handing over
// the state at every checkpoint, until done or asked to stop. A large text is
// cut into ranges lexed side by side, all but the first from the state of
// plain text, a guess; in order, each range whose guess was wrong is lexed
// again from the state the range before it ends in, until a checkpoint agrees
// with the guess (the states after it are the same then), at worst to its
// end. The first range is handed over as it goes, the others once put right.
void buildCheckpoints(LexCheckpoint start, CheckpointBuild &build, const JobControl &control,
                      const std::function<void()> &arrived)
{
    const qsizetype length = build.end() - start.position;
    const unsigned ranges = length < Highlighter::kSideBySideBytes ? 1 : workerCount(kBuildThreads);
    std::vector<qsizetype> bounds(ranges + 1, build.end());
    for (unsigned k = 0; k < ranges; ++k)
        bounds[k] = start.position + length / ranges * k / Highlighter::kCheckpointBytes * Highlighter::kCheckpointBytes;
    std::vector<std::vector<LexCheckpoint>> guessed(ranges);
    std::vector<RangeEnd> ends(ranges);
    const auto hand = [&](LexCheckpoint found) {
        if (build.hand(found))
            arrived();
        return true;
    };
    runOnThreads(ranges, [&](unsigned k) {
        if (k == 0) {
            ends[0] = lexRange(build, start, bounds[1], control, hand);
            return;
        }
        ends[k] = lexRange(build, {bounds[k], HtmlLexState{}}, bounds[k + 1], control, [&](LexCheckpoint found) {
            guessed[k].push_back(found);
            return true;
        });
    });
    if (std::any_of(ends.begin(), ends.end(), [](const RangeEnd &end) { return !end.reached; }))
        return;
    for (unsigned k = 1; k < ranges; ++k) {
        std::vector<LexCheckpoint> &checkpoints = guessed[k];
        if (ends[k - 1].state != HtmlLexState{}) {
            std::size_t i = 0;
            bool agreed = false;
            const RangeEnd again =
                lexRange(build, {bounds[k], ends[k - 1].state}, bounds[k + 1], control, [&](LexCheckpoint found) {
                    agreed = checkpoints[i] == found;
                    if (!agreed)
                        checkpoints[i++] = found;
                    return !agreed;
                });
            if (!again.reached && !agreed)
                return;
            if (again.reached)
                ends[k] = again;
        }
        std::for_each(checkpoints.begin(), checkpoints.end(), hand);
    }
}

} // namespace


Highlighter::Highlighter(TextDocument &document, QObject *parent) : QObject(parent), document_(document)
{
    document_.addObserver(this);
    setPalette(QPalette());
    startBuild();
}

Highlighter::~Highlighter()
{
    document_.removeObserver(this);
}

void Highlighter::setPalette(const QPalette &palette)
{
    const ColourSet &set = palette.color(QPalette::Base).lightness() < 128 ? kDark : kLight;
    const QRgb colours[] = {0, set.markup, set.markup, set.attributeName, set.attributeValue, set.comment,
                            set.reference, set.doctype, set.cdata, set.script, set.style};
    for (std::size_t kind = 1; kind < formats_.size(); ++kind) {
        formats_[kind] = QTextCharFormat();
        formats_[kind].setForeground(QColor(colours[kind]));
    }
}

HtmlLexState Highlighter::advance(qsizetype from, HtmlLexState state, qsizetype to) const
{
    const TextBuffer &buffer = document_.buffer();
    HtmlLexer lexer(state);
    while (from < to) {
        // Past the last checkpoint, stop at the next one due to keep it.
        const qsizetype last = checkpoints_.back().position;
        const bool extends = from >= last;
        qsizetype next = std::min(to, from + kCheckpointBytes);
        if (extends && last + kCheckpointBytes > from)
            next = std::min(next, last + kCheckpointBytes);
        const QByteArray bytes = buffer.bytes(from, next - from);
        lexer.feed(bytes.constData(), bytes.size(), from, nullptr);
        from = next;
        if (extends && from >= last + kCheckpointBytes)
            checkpoints_.push_back({from, lexer.state()});
    }
    return lexer.state();
}

std::optional<HtmlLexState> Highlighter::stateAt(qsizetype position, Reach reach) const
{
    const auto nearest = [&] {
        const auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), position,
                                            [](qsizetype at, const LexCheckpoint &c) { return at < c.position; });
        LexCheckpoint found = *std::prev(after);
        const auto noted = noted_.upper_bound(position);
        if (noted != noted_.begin() && std::prev(noted)->first >= found.position)
            found = {std::prev(noted)->first, std::prev(noted)->second};
        return found;
    };
    LexCheckpoint from = nearest();
    if (position - from.position > kScanBound) {
        takeFound();
        from = nearest();
    }
    if (from.position == position)
        return from.state;
    if (position - from.position > kScanBound) {
        if (reach == Reach::KnownOnly)
            return std::nullopt;
        startBuild();
        if (build_ && !build_->listen(position)) {
            takeFound();
            from = nearest();
        } else if (build_ || editing_ || restartTimer_.isActive()) {
            scanTarget_ = std::max(scanTarget_, position);
            return std::nullopt;
        }
        // Else there is nothing left to build: the rest is lexed here.
    }
    const HtmlLexState state = advance(from.position, from.state, position);
    if (noted_.size() >= kMaxNoted)
        noted_.clear();
    noted_.emplace(position, state);
    return state;
}

bool Highlighter::isComplete() const
{
    takeFound();
    return document_.buffer().size() - checkpoints_.back().position <= kCheckpointBytes;
}

const std::vector<LexCheckpoint> &Highlighter::checkpoints() const
{
    takeFound();
    return checkpoints_;
}

void Highlighter::takeFound() const
{
    if (!build_)
        return;
    for (const LexCheckpoint &found : build_->take()) {
        if (found.position > checkpoints_.back().position)
            checkpoints_.push_back(found);
    }
}

void Highlighter::startBuild() const
{
    if (build_ || editing_ || restartTimer_.isActive() || isComplete())
        return;
    const LexCheckpoint start = checkpoints_.back();
    auto build = std::make_shared<CheckpointBuild>(document_.buffer().heldFrom(start.position), start.position);
    build_ = build;
    auto *self = const_cast<Highlighter *>(this);
    work_.run(
        [start, build, self](JobControl &control) {
            buildCheckpoints(start, *build, control, [self, build] {
                QMetaObject::invokeMethod(
                    self, [self, build] { self->buildArrived(build.get(), false); }, Qt::QueuedConnection);
            });
            return true;
        },
        [self, build](bool) { self->buildArrived(build.get(), true); });
    if (scanTarget_ >= 0)
        build->listen(scanTarget_);
}

void Highlighter::stopBuild()
{
    if (!build_)
        return;
    takeFound();
    build_->letGo();
    build_.reset();
}

void Highlighter::buildArrived(const CheckpointBuild *build, bool done)
{
    if (build != build_.get())
        return;
    takeFound();
    if (done)
        build_.reset();
    followTarget();
}

bool Highlighter::withinReach(qsizetype position) const
{
    const auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), position,
                                        [](qsizetype at, const LexCheckpoint &c) { return at < c.position; });
    return position - std::prev(after)->position <= kScanBound;
}

void Highlighter::followTarget()
{
    if (scanTarget_ < 0)
        return;
    takeFound();
    if (!withinReach(scanTarget_)) {
        startBuild();
        if ((build_ && build_->listen(scanTarget_)) || restartTimer_.isActive())
            return;
        takeFound();
    }
    scanTarget_ = -1;
    Q_EMIT coloursArrived();
}

void Highlighter::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != restartTimer_.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    restartTimer_.stop();
    startBuild();
}

// Bytes at a piece's end may wait for their kind on the bytes after it, in the
// next piece of a long line: what they became is part of the key, so that an
// edit there recolours them.
std::uint32_t Highlighter::keyOf(const LinePiece &piece, Reach reach) const
{
    const std::optional<HtmlLexState> state = stateAt(piece.start, reach);
    if (!state)
        return kUnknown;
    const TextBuffer &buffer = document_.buffer();
    if (piece.end >= buffer.lineEnd(piece.line))
        return state->key();
    const std::optional<HtmlLexState> atEnd = stateAt(piece.end, reach);
    if (!atEnd || atEnd->waiting() == 0)
        return state->key();
    FirstKind waiting;
    const QByteArray bytes = buffer.bytes(piece.end, std::min(buffer.size(), piece.end + kLookahead) - piece.end);
    HtmlLexer lexer(*atEnd);
    lexer.feed(bytes.constData(), bytes.size(), piece.end, &waiting);
    if (!waiting.kind && piece.end + bytes.size() == buffer.size())
        lexer.finish(buffer.size(), &waiting);
    return state->key() | (std::uint32_t(waiting.kind.value_or(HtmlToken::Text)) + 1) << 24;
}

QList<QTextLayout::FormatRange> Highlighter::coloursOf(const LinePiece &piece) const
{
    const std::optional<HtmlLexState> state = stateAt(piece.start);
    if (!state)
        return {};
    const TextBuffer &buffer = document_.buffer();
    const qsizetype end = std::min(buffer.size(), piece.end + kLookahead);
    const QByteArray bytes = buffer.bytes(piece.start, end - piece.start);
    FormatCollector collector(bytes, piece.start, piece.end, buffer.encoding() == Encoding::Utf8, formats_);
    HtmlLexer lexer(*state);
    lexer.feed(bytes.constData(), bytes.size(), piece.start, &collector);
    if (end == buffer.size())
        lexer.finish(end, &collector);
    return collector.ranges;
}

// A view repaints only the rows an edit changed. What follows a point after
// the edit lexes as before exactly when the state there is the same; then the
// checkpoints after that point still hold, moved by the edit. When it is not
// (an opened comment or quote), everything after it recolours. The point is
// the next line's start, where the state settles again, or a few KiB on in a
// long line. An unknown state is left to the build, which repaints when it
// arrives.
void Highlighter::aboutToChange(qsizetype position, qsizetype removedLength)
{
    constexpr qsizetype kLookFurthest = 4096;
    stopBuild();
    editing_ = true;
    const TextBuffer &buffer = document_.buffer();
    const qsizetype end = position + removedLength;
    const qsizetype nextLine = std::min(buffer.size(), buffer.lineEnd(buffer.lineOf(end)) + 1);
    followingDistance_ = std::min(nextLine - end, kLookFurthest);
    followingBefore_ = stateAt(end + followingDistance_, Reach::KnownOnly);
    const auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), end + followingDistance_,
                                        [](qsizetype at, const LexCheckpoint &c) { return at <= c.position; });
    held_.assign(after, checkpoints_.end());
    forgetFrom(position);
}

void Highlighter::changed(const DocumentChange &change)
{
    // Other observers may have asked for states between the two calls, at
    // places the edit has since moved.
    editing_ = false;
    forgetFrom(change.position);
    const qsizetype delta = change.inserted - change.removed.size();
    const qsizetype at = std::min(document_.buffer().size(), change.position + change.inserted + followingDistance_);
    const std::optional<HtmlLexState> now = stateAt(at);
    std::vector<LexCheckpoint> held = std::exchange(held_, {});
    if (now && now == followingBefore_) {
        for (LexCheckpoint &kept : held) {
            kept.position += delta;
            if (kept.position > checkpoints_.back().position)
                checkpoints_.push_back(kept);
        }
    }
    if (!isComplete())
        restartTimer_.start(kRestartDelay, this);
    followTarget();
    if (now && now != followingBefore_) {
        Q_EMIT coloursArrived();
        return;
    }
    // Bytes still waiting before the edit may lie in the piece before the
    // edited one, which the view does not repaint by itself.
    const TextBuffer &buffer = document_.buffer();
    const qsizetype line = buffer.lineOf(change.position);
    if (buffer.lineEnd(line) - buffer.lineStart(line) > LinePieces::kPieceBytes) {
        const std::optional<HtmlLexState> before = stateAt(change.position);
        if (before && before->waiting() > 0)
            Q_EMIT coloursArrived();
    }
}

// A state depends only on the bytes before it.
void Highlighter::forgetFrom(qsizetype position)
{
    const auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), position,
                                        [](qsizetype at, const LexCheckpoint &c) { return at < c.position; });
    checkpoints_.erase(after, checkpoints_.end());
    noted_.erase(noted_.upper_bound(position), noted_.end());
}

void Highlighter::reset()
{
    stopBuild();
    restartTimer_.stop();
    checkpoints_.assign(1, LexCheckpoint{});
    noted_.clear();
    held_.clear();
    scanTarget_ = -1;
    editing_ = false;
    startBuild();
}
