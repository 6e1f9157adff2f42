#include "findbar.h"

#include "editor.h"
#include "viewmetrics.h"
#include "textreplace.h"

#include <QCheckBox>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <limits>

namespace {

// Counted between events in pieces of this many bytes: a few milliseconds each.
constexpr qsizetype kCountSlice = 8 * 1024 * 1024;
// A regular expression over a longer text is searched away from the event
// loop: it may take more than a moment, and Escape gives up on it.
constexpr qsizetype kLongestWaitedRegexSearch = 4 * 1024 * 1024;
// A replace-all over a longer text finds its matches in the background and
// replaces them between events, this many bytes of the text at a time: a few
// milliseconds each.
constexpr qsizetype kLongestWaitedReplaceAll = 4 * 1024 * 1024;
constexpr qsizetype kReplaceSlice = 4 * 1024 * 1024;
const QString kCancelled = QStringLiteral("Replace all cancelled: nothing was changed");
// How often the bar tells how far the background search got.
constexpr int kProgressInterval = 50;
// The longest selection taken as the text to find.
constexpr qsizetype kLongestTakenSelection = 1000;
// The context searched on either side of the bytes on screen for a regular
// expression, whose matches have no fixed length.
constexpr qsizetype kRegexMarkContext = 1024;

QString number(qsizetype n)
{
    return QLocale(QLocale::English).toString(qint64(n));
}

} // namespace

FindBar::FindBar(Editor &editor, TextDocument &document, QWidget *parent)
    : QWidget(parent), editor_(editor), document_(document)
{
    createWidgets();
    countTimer_.setSingleShot(true);
    connect(&countTimer_, &QTimer::timeout, this, &FindBar::countStep);
    connect(&replaceTimer_, &QTimer::timeout, this, &FindBar::replaceStep);
    document_.addObserver(this);
    editor_.addPaintProvider(this);
    hide();
}

FindBar::~FindBar()
{
    // The bar goes only with its window, and the document with it: what runs
    // on other threads is told to stop, and nothing is taken back.
    for (const auto &stop : {stopCounting_, stopFinding_}) {
        if (stop)
            stop->store(true);
    }
    editor_.unwatchKeys(this);
    editor_.removePaintProvider(this);
    document_.removeObserver(this);
}

// Whatever the edit, positions and counts are stale; the marks are asked for
// again at the next paint. The pieces of a replace-all are edits too.
void FindBar::changed(const DocumentChange &)
{
    if (document_.isReplacing())
        return;
    if (replacePhase_ == ReplacePhase::Finding)
        stopReplacingAll(QStringLiteral("Replace all stopped: the text changed"));
    forgetMatch();
}

void FindBar::reset()
{
    // The document forgot the replace-all with the rest.
    if (replacingAll())
        stopReplacingAll(QString());
    forgetMatch();
}

void FindBar::createWidgets()
{
    findField_ = new QLineEdit(this);
    findField_->setObjectName(QStringLiteral("findField"));
    findField_->setPlaceholderText(QStringLiteral("Find"));
    replaceField_ = new QLineEdit(this);
    replaceField_->setObjectName(QStringLiteral("replaceField"));
    replaceField_->setPlaceholderText(QStringLiteral("Replace with"));
    matchCase_ = new QCheckBox(QStringLiteral("Match &case"), this);
    matchCase_->setObjectName(QStringLiteral("matchCase"));
    wholeWords_ = new QCheckBox(QStringLiteral("W&hole words"), this);
    wholeWords_->setObjectName(QStringLiteral("wholeWords"));
    regularExpression_ = new QCheckBox(QStringLiteral("Regular e&xpression"), this);
    regularExpression_->setObjectName(QStringLiteral("regularExpression"));
    replaceButton_ = new QPushButton(QStringLiteral("Replace"), this);
    replaceButton_->setObjectName(QStringLiteral("replaceButton"));
    replaceAllButton_ = new QPushButton(QStringLiteral("Replace all"), this);
    replaceAllButton_->setObjectName(QStringLiteral("replaceAllButton"));
    for (QPushButton *button : {replaceButton_, replaceAllButton_}) {
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::TabFocus);
    }
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("findStatus"));
    status_->setTextFormat(Qt::PlainText);
    status_->setMinimumWidth(status_->fontMetrics().horizontalAdvance(QStringLiteral("1,000,000 of 1,000,000 (wrapped)")));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(findField_, 2);
    layout->addWidget(replaceField_, 2);
    layout->addWidget(matchCase_);
    layout->addWidget(wholeWords_);
    layout->addWidget(regularExpression_);
    layout->addWidget(replaceButton_);
    layout->addWidget(replaceAllButton_);
    layout->addWidget(status_, 1);

    findField_->installEventFilter(this);
    replaceField_->installEventFilter(this);
    connect(findField_, &QLineEdit::textEdited, this, [this] {
        patternChanged();
        // Typing extends the match from where it starts.
        findFrom(document_.selectionStart(), SearchDirection::Forward);
    });
    for (QCheckBox *box : {matchCase_, wholeWords_, regularExpression_})
        connect(box, &QCheckBox::toggled, this, &FindBar::patternChanged);
    connect(replaceButton_, &QPushButton::clicked, this, &FindBar::replace);
    connect(replaceAllButton_, &QPushButton::clicked, this, &FindBar::replaceAll);
}

QString FindBar::status() const
{
    return status_->text();
}

bool FindBar::takeSelectionAsPattern()
{
    if (!document_.hasSelection() || document_.selectionEnd() - document_.selectionStart() > kLongestTakenSelection)
        return false;
    const QString selected
        = document_.buffer().decode(document_.selectionStart(), document_.selectionEnd() - document_.selectionStart());
    if (selected.contains(u'\n'))
        return false;
    findField_->setText(selected);
    patternChanged();
    return true;
}

void FindBar::openFind()
{
    takeSelectionAsPattern();
    showWithFocus(findField_);
}

void FindBar::openReplace()
{
    // With the selection as the text to find, what is left to type is the
    // replacement.
    showWithFocus(takeSelectionAsPattern() ? replaceField_ : findField_);
}

void FindBar::showWithFocus(QLineEdit *field)
{
    QWidget::show();
    field->setFocus();
    field->selectAll();
    editor_.repaintText();
}

void FindBar::close()
{
    hide();
    editor_.setFocus();
}

void FindBar::hideEvent(QHideEvent *event)
{
    // Not when the window is only minimised: the replace-all goes on.
    if (replacingAll() && !event->spontaneous())
        stopReplacingAll(QString());
    forgetMatch();
    editor_.repaintText();
    QWidget::hideEvent(event);
}

void FindBar::patternChanged()
{
    SearchOptions options;
    options.caseSensitivity = matchCase_->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    options.words = wholeWords_->isChecked() ? WordMatch::WholeWords : WordMatch::Anywhere;
    options.syntax = regularExpression_->isChecked() ? PatternSyntax::RegularExpression : PatternSyntax::PlainText;
    search_ = std::make_shared<const TextSearch>(document_.buffer().storable(findField_->text()), document_.buffer().encoding(),
                                           options);
    forgetMatch();
    status_->setText(search_->error().isEmpty() ? QString()
                                                : QStringLiteral("Invalid regular expression: %1").arg(search_->error()));
}

void FindBar::findNext()
{
    if (!search_ || search_->isEmpty()) {
        openFind();
        return;
    }
    qsizetype from = document_.selectionEnd();
    // An empty match at the caret was the last one found: go on past it.
    if (current_ && current_->start == current_->end && current_->start == from && !document_.hasSelection())
        from = document_.buffer().nextCharacter(from);
    findFrom(from, SearchDirection::Forward);
}

void FindBar::findPrevious()
{
    if (!search_ || search_->isEmpty()) {
        openFind();
        return;
    }
    findFrom(document_.selectionStart(), SearchDirection::Backward);
}

void FindBar::findFrom(qsizetype from, SearchDirection direction)
{
    if (replacingAll())
        return;
    forgetMatch();
    editor_.repaintText();
    if (!search_ || search_->isEmpty()) {
        status_->clear();
        return;
    }
    if (!search_->error().isEmpty())
        return;
    const QByteArrayView text = document_.gatheredBytes();
    if (regularExpression_->isChecked() && text.size() > kLongestWaitedRegexSearch) {
        findInBackground(from, direction);
        return;
    }
    showFound(search_->find(text, from, direction));
}

void FindBar::findInBackground(qsizetype from, SearchDirection direction)
{
    // On a snapshot, so the text may be edited meanwhile; an edit, another
    // search or Escape makes the answer stale, and it is dropped.
    const TextBuffer::Snapshot snapshot = document_.snapshot();
    const quint64 generation = generation_;
    auto *watcher = new QFutureWatcher<std::optional<TextSearch::Found>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation == generation_) {
            searching_ = false;
            showFound(watcher->result());
        }
    });
    watcher->setFuture(QtConcurrent::run(
        [search = search_, snapshot, from, direction] { return search->find(snapshot.text, from, direction); }));
    searching_ = true;
    status_->setText(QStringLiteral("Searching..."));
}

void FindBar::showFound(const std::optional<TextSearch::Found> &found)
{
    if (!found) {
        status_->setText(QStringLiteral("Not found"));
        return;
    }
    show(*found);
}

void FindBar::show(const TextSearch::Found &found)
{
    editor_.selectBytes(found.match.start, found.match.end);
    current_ = found.match;
    wrapped_ = found.wrapped;
    count_ = {};
    if (regularExpression_->isChecked() && document_.buffer().size() > kLongestWaitedRegexSearch)
        countInBackground();
    else
        countStep();
}

bool FindBar::MatchCount::step(const TextSearch &search, QByteArrayView text, qsizetype shownStart)
{
    const qsizetype sliceEnd = std::min(text.size() + 1, at + kCountSlice);
    if (!ordinal) {
        const qsizetype limit = std::min(sliceEnd, shownStart);
        counted += search.countBetween(text, at, limit);
        if (limit == shownStart)
            ordinal = counted + 1;
    }
    if (ordinal)
        counted += search.countBetween(text, at, sliceEnd);
    return at > text.size();
}

void FindBar::countStep()
{
    if (!current_ || !search_)
        return;
    const qsizetype size = document_.buffer().size();
    if (countedUpTo_) {
        status_->setText(QStringLiteral("Counting... %1%").arg(countedUpTo_->load() * 100 / std::max<qsizetype>(1, size)));
        countTimer_.start(kProgressInterval);
        return;
    }
    if (!count_.step(*search_, document_.gatheredBytes(), current_->start)) {
        status_->setText(QStringLiteral("Counting... %1%").arg(count_.at * 100 / std::max<qsizetype>(1, size)));
        countTimer_.start(0);
        return;
    }
    showCount();
}

void FindBar::countInBackground()
{
    const TextBuffer::Snapshot snapshot = document_.snapshot();
    const quint64 generation = generation_;
    stopCounting_ = std::make_shared<std::atomic<bool>>(false);
    countedUpTo_ = std::make_shared<std::atomic<qsizetype>>(0);
    auto *watcher = new QFutureWatcher<MatchCount>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != generation_)
            return;
        countTimer_.stop();
        countedUpTo_.reset();
        stopCounting_.reset();
        count_ = watcher->result();
        showCount();
    });
    watcher->setFuture(QtConcurrent::run(
        [search = search_, snapshot, shownStart = current_->start, stop = stopCounting_, upTo = countedUpTo_] {
            MatchCount count;
            while (!stop->load() && !count.step(*search, snapshot.text, shownStart))
                upTo->store(count.at);
            return count;
        }));
    countStep();
}

void FindBar::showCount()
{
    const QString place = QStringLiteral("%1 of %2").arg(number(*count_.ordinal), number(count_.total()));
    status_->setText(wrapped_ ? place + QStringLiteral(" (wrapped)") : place);
}

void FindBar::forgetMatch()
{
    ++generation_;
    // A count or a search under way says so in the bar, and no longer holds.
    if (countTimer_.isActive() || searching_)
        status_->clear();
    searching_ = false;
    countTimer_.stop();
    if (stopCounting_)
        stopCounting_->store(true);
    stopCounting_.reset();
    countedUpTo_.reset();
    current_.reset();
    count_ = {};
}

void FindBar::replace()
{
    if (!search_ || !search_->isUsable() || replacingAll())
        return;
    const qsizetype start = document_.selectionStart();
    const std::optional<TextMatch> here = search_->findForward(document_.gatheredBytes(), start, start + 1);
    if (document_.hasSelection() && here && here->end == document_.selectionEnd()) {
        editor_.replaceMatches(*search_, {*here}, replaceField_->text());
        // Past the replacement, so a replacement holding the pattern is not
        // found again.
        findFrom(document_.selectionEnd(), SearchDirection::Forward);
        return;
    }
    findNext();
}

void FindBar::replaceAll()
{
    if (!search_ || !search_->isUsable() || replacingAll())
        return;
    forgetMatch();
    const QByteArray replacement = document_.buffer().storable(replaceField_->text());
    if (document_.buffer().size() > kLongestWaitedReplaceAll) {
        findReplacementsInBackground(replacement);
        return;
    }
    const auto record
        = findReplacements(*search_, document_.gatheredBytes(), replacement, [](qsizetype) { return true; });
    if (record->isEmpty()) {
        status_->setText(QStringLiteral("Not found"));
        return;
    }
    editor_.beginReplacing(record);
    editor_.continueReplacing(std::numeric_limits<qsizetype>::max());
    status_->setText(QStringLiteral("%1 replaced").arg(number(record->count())));
}

void FindBar::findReplacementsInBackground(const QByteArray &replacement)
{
    // On a snapshot: the text is not held meanwhile, but an edit makes the
    // matches stale and ends the replace-all.
    const TextBuffer::Snapshot snapshot = document_.snapshot();
    stopFinding_ = std::make_shared<std::atomic<bool>>(false);
    foundUpTo_ = std::make_shared<std::atomic<qsizetype>>(0);
    findingSize_ = snapshot.text.size();
    replacePhase_ = ReplacePhase::Finding;
    auto *watcher = new QFutureWatcher<std::shared_ptr<ReplacedMatches>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, stop = stopFinding_] {
        watcher->deleteLater();
        // Stopped, it was answered already.
        if (stop->load() || replacePhase_ != ReplacePhase::Finding)
            return;
        const std::shared_ptr<ReplacedMatches> record = watcher->result();
        if (record->isEmpty()) {
            replacePhase_ = ReplacePhase::None;
            replaceTimer_.stop();
            status_->setText(QStringLiteral("Not found"));
            return;
        }
        replacePhase_ = ReplacePhase::Replacing;
        replacingTotal_ = record->count();
        editor_.beginReplacing(record);
        replaceTimer_.setInterval(0);
        replaceStep();
    });
    watcher->setFuture(QtConcurrent::run([search = search_, snapshot, replacement, stop = stopFinding_,
                                          upTo = foundUpTo_] {
        return findReplacements(*search, snapshot.text, replacement, [&](qsizetype at) {
            upTo->store(at, std::memory_order_relaxed);
            return !stop->load(std::memory_order_relaxed);
        });
    }));
    editor_.watchKeys(this);
    replaceTimer_.setInterval(kProgressInterval);
    replaceTimer_.start();
    replaceStep();
}

// While the matches are found, tells how far the search got; then replaces
// a slice and tells how far that got, until all are replaced.
void FindBar::replaceStep()
{
    if (replacePhase_ == ReplacePhase::Finding) {
        const qsizetype upTo = foundUpTo_->load(std::memory_order_relaxed);
        status_->setText(QStringLiteral("Finding matches... %1%").arg(upTo * 100 / std::max<qsizetype>(1, findingSize_)));
        return;
    }
    if (replacePhase_ != ReplacePhase::Replacing)
        return;
    if (!editor_.continueReplacing(kReplaceSlice)) {
        const qsizetype done = document_.replacedSoFar();
        status_->setText(QStringLiteral("Replacing... %1%").arg(done * 100 / std::max<qsizetype>(1, replacingTotal_)));
        return;
    }
    endReplacingAll();
}

void FindBar::finishReplacingAll()
{
    if (replacePhase_ != ReplacePhase::Replacing)
        return;
    editor_.continueReplacing(std::numeric_limits<qsizetype>::max());
    endReplacingAll();
}

void FindBar::endReplacingAll()
{
    replacePhase_ = ReplacePhase::None;
    replaceTimer_.stop();
    editor_.unwatchKeys(this);
    status_->setText(QStringLiteral("%1 replaced").arg(number(replacingTotal_)));
}

void FindBar::stopReplacingAll(const QString &why)
{
    if (!replacingAll())
        return;
    const ReplacePhase phase = replacePhase_;
    replacePhase_ = ReplacePhase::None;
    replaceTimer_.stop();
    editor_.unwatchKeys(this);
    if (stopFinding_)
        stopFinding_->store(true);
    if (phase == ReplacePhase::Replacing)
        editor_.cancelReplacing();
    if (!why.isEmpty())
        status_->setText(why);
}

std::vector<TextMark> FindBar::marks(qsizetype from, qsizetype to) const
{
    if (!isVisible() || !search_ || !search_->isUsable())
        return {};
    const TextBuffer &buffer = document_.buffer();
    const qsizetype context = regularExpression_->isChecked() ? kRegexMarkContext : search_->patternSize();
    const qsizetype windowStart = std::max<qsizetype>(0, from - context);
    const qsizetype windowEnd = std::min(buffer.size(), to + context);
    const QByteArray window = buffer.bytes(windowStart, windowEnd - windowStart);
    const QTextCharFormat &mark = editor_.viewMetrics().matchMark;
    std::vector<TextMark> marks;
    const qsizetype firstStart = std::max<qsizetype>(0, from - context / 2);
    for (const TextMatch &match : search_->matches(window, firstStart - windowStart, to - windowStart)) {
        if (match.end + windowStart > from && match.end > match.start)
            marks.push_back({match.start + windowStart, match.end + windowStart, mark});
    }
    return marks;
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only while a replace-all is under way does the bar watch the text's
        // keys: Escape there cancels it too.
        if (watched != findField_ && watched != replaceField_ && key->key() == Qt::Key_Escape) {
            stopReplacingAll(kCancelled);
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == replaceField_ && !(key->modifiers() & Qt::ShiftModifier))
                replace();
            else if (key->modifiers() & Qt::ShiftModifier)
                findPrevious();
            else
                findNext();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FindBar::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // The first Escape cancels a replace-all under way, the next closes.
        if (replacingAll())
            stopReplacingAll(kCancelled);
        else
            close();
        return;
    }
    QWidget::keyPressEvent(event);
}
