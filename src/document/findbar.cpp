#include "findbar.h"

#include "editor.h"
#include "viewmetrics.h"
#include "textreplace.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>
#include <limits>

namespace {

// The matches of a longer text are counted in the background.
constexpr qsizetype kLongestWaitedCount = 8 * 1024 * 1024;
// A regular expression over a longer text is searched away from the event
// loop: it may take more than a moment, and Escape gives up on it.
constexpr qsizetype kLongestWaitedRegexSearch = 4 * 1024 * 1024;
// A replace-all over a longer text finds its matches in the background and
// replaces them between events, this many bytes of the text at a time: a few
// milliseconds each.
constexpr qsizetype kLongestWaitedReplaceAll = 4 * 1024 * 1024;
constexpr qsizetype kReplaceSlice = 4 * 1024 * 1024;
const QString kCancelled = QStringLiteral("Replace all cancelled: nothing was changed");
// The longest selection taken as the text to find.
constexpr qsizetype kLongestTakenSelection = 1000;
// The fields are never narrower than this many characters.
constexpr int kFieldCharacters = 16;
// The context searched on either side of the bytes on screen for a regular
// expression, whose matches have no fixed length.
constexpr qsizetype kRegexMarkContext = 1024;

// Grouped the English way whatever the system's locale: 1234567 gives "1,234,567".
QString number(qsizetype n)
{
    return QLocale(QLocale::English).toString(qint64(n));
}

QString percent(qsizetype done, qsizetype size)
{
    return QString::number(done * 100 / std::max<qsizetype>(1, size)) + u'%';
}

// What a job in the background asks between pieces of its search.
TextSearch::GoOn goOnUnlessStopped(JobControl &control)
{
    return [&control](qsizetype at) {
        control.reportProgress(at);
        return !control.stopRequested();
    };
}

// The place of the match shown (starting at `shownStart`) among all the
// matches, one after another from the start as TextSearch::matches walks
// them, and their count; nothing when `goOn` stopped the walk.
struct MatchCount {
    qsizetype ordinal = 0;
    qsizetype total = 0;
};
std::optional<MatchCount> countMatches(const TextSearch &search, QByteArrayView text, qsizetype shownStart,
                                       const TextSearch::GoOn &goOn)
{
    qsizetype counted = 0;
    std::optional<qsizetype> ordinal;
    for (qsizetype at = 0;;) {
        bool stopped = false;
        const std::optional<TextMatch> match = search.findForward(text, at, text.size() + 1, [&](qsizetype where) {
            stopped = !goOn(where);
            return !stopped;
        });
        if (stopped || !goOn(at))
            return std::nullopt;
        if (!ordinal && (!match || match->start >= shownStart))
            ordinal = counted + 1;
        if (!match)
            break;
        ++counted;
        at = search.after(text, *match);
    }
    // The match shown is counted even when the walk steps over it, as an
    // overlapping match can be.
    return MatchCount{*ordinal, std::max(counted, *ordinal)};
}

QString place(const MatchCount &count, bool wrapped)
{
    const QString place = QStringLiteral("%1 of %2").arg(number(count.ordinal), number(count.total));
    return wrapped ? place + QStringLiteral(" (wrapped)") : place;
}

} // namespace

FindBar::FindBar(Editor &editor, TextDocument &document, SearchTerms &terms, QWidget *parent)
    : QWidget(parent), editor_(editor), document_(document), terms_(terms)
{
    createWidgets();
    connect(&replaceTimer_, &QTimer::timeout, this, &FindBar::replaceStep);
    document_.addObserver(this);
    editor_.addPaintProvider(this);
    hide();
}

FindBar::~FindBar()
{
    // The bar goes only with its window, and the document with it: what runs
    // in the background is stopped, and nothing is taken back.
    work_.cancel();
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
    if (phase_ == Phase::FindingReplacements)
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
    // Not Alt+A: that opens the About menu.
    replaceAllButton_ = new QPushButton(QStringLiteral("Replace a&ll"), this);
    replaceAllButton_->setObjectName(QStringLiteral("replaceAllButton"));
    for (QPushButton *button : {replaceButton_, replaceAllButton_}) {
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::TabFocus);
    }
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("findStatus"));
    status_->setTextFormat(Qt::PlainText);
    status_->setMinimumWidth(status_->fontMetrics().horizontalAdvance(QStringLiteral("1,000,000 of 1,000,000 (wrapped)")));
    status_->installEventFilter(this);
    // Room for a word or two, whatever the font.
    for (QLineEdit *field : {findField_, replaceField_})
        field->setMinimumWidth(field->fontMetrics().horizontalAdvance(QLatin1Char('x')) * kFieldCharacters);

    layout_ = new QGridLayout(this);
    layout_->setContentsMargins(4, 2, 4, 2);
    arrange(Rows::One);

    findField_->installEventFilter(this);
    replaceField_->installEventFilter(this);
    connect(findField_, &QLineEdit::textEdited, this, [this] {
        patternChanged();
        // Typing extends the match from where it starts.
        findFrom(document_.selectionStart(), SearchDirection::Forward);
    });
    for (QCheckBox *box : {matchCase_, wholeWords_, regularExpression_})
        connect(box, &QCheckBox::toggled, this, &FindBar::patternChanged);
    connect(replaceField_, &QLineEdit::textEdited, this, [this](const QString &replacement) {
        terms_.replacement = replacement;
        termsTaken_ = ++terms_.revision;
    });
    connect(replaceButton_, &QPushButton::clicked, this, &FindBar::replace);
    connect(replaceAllButton_, &QPushButton::clicked, this, &FindBar::replaceAll);
}

void FindBar::arrange(Rows rows)
{
    rows_ = rows;
    const struct {
        QWidget *widget;
        int row;
        int column;
    } one[] = {{findField_, 0, 0},     {replaceField_, 0, 1},   {matchCase_, 0, 2},        {wholeWords_, 0, 3},
               {regularExpression_, 0, 4}, {replaceButton_, 0, 5}, {replaceAllButton_, 0, 6}, {status_, 0, 7}},
      two[] = {{findField_, 0, 0},     {matchCase_, 0, 1},      {wholeWords_, 0, 2},       {regularExpression_, 0, 3},
               {replaceField_, 1, 0},  {replaceButton_, 1, 1},  {replaceAllButton_, 1, 2}, {status_, 1, 3}};
    for (const auto &place : rows == Rows::One ? one : two) {
        layout_->removeWidget(place.widget);
        layout_->addWidget(place.widget, place.row, place.column);
    }
    const int oneRowStretch[] = {2, 2, 0, 0, 0, 0, 0, 1};
    for (int column = 0; column < 8; ++column)
        layout_->setColumnStretch(column, rows == Rows::One ? oneRowStretch[column] : column == 0);
}

int FindBar::oneRowWidth() const
{
    int width = findField_->minimumWidth() + replaceField_->minimumWidth() + status_->minimumWidth();
    for (const QWidget *widget :
         std::initializer_list<const QWidget *>{matchCase_, wholeWords_, regularExpression_, replaceButton_, replaceAllButton_})
        width += widget->sizeHint().width();
    const QMargins margins = layout_->contentsMargins();
    return width + 7 * layout_->horizontalSpacing() + margins.left() + margins.right();
}

void FindBar::resizeEvent(QResizeEvent *event)
{
    const Rows fitting = event->size().width() >= oneRowWidth() ? Rows::One : Rows::Two;
    if (fitting != rows_)
        arrange(fitting);
    QWidget::resizeEvent(event);
}

QString FindBar::status() const
{
    return statusText_;
}

void FindBar::setStatus(const QString &text)
{
    statusText_ = text;
    fitStatus();
}

void FindBar::fitStatus()
{
    const QString shown = status_->fontMetrics().elidedText(statusText_, Qt::ElideRight, status_->width());
    status_->setText(shown);
    status_->setToolTip(shown == statusText_ ? QString() : statusText_);
}

void FindBar::adoptTerms()
{
    if (termsTaken_ == terms_.revision)
        return;
    termsTaken_ = terms_.revision;
    const QSignalBlocker blockMatchCase(matchCase_);
    const QSignalBlocker blockWholeWords(wholeWords_);
    const QSignalBlocker blockRegularExpression(regularExpression_);
    findField_->setText(terms_.pattern);
    replaceField_->setText(terms_.replacement);
    matchCase_->setChecked(terms_.options.caseSensitivity == Qt::CaseSensitive);
    wholeWords_->setChecked(terms_.options.words == WordMatch::WholeWords);
    regularExpression_->setChecked(terms_.options.syntax == PatternSyntax::RegularExpression);
    buildSearch();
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
    adoptTerms();
    takeSelectionAsPattern();
    showWithFocus(findField_);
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
    buildSearch();
    terms_.pattern = findField_->text();
    terms_.options = search_->options();
    termsTaken_ = ++terms_.revision;
}

void FindBar::buildSearch()
{
    SearchOptions options;
    options.caseSensitivity = matchCase_->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    options.words = wholeWords_->isChecked() ? WordMatch::WholeWords : WordMatch::Anywhere;
    options.syntax = regularExpression_->isChecked() ? PatternSyntax::RegularExpression : PatternSyntax::PlainText;
    search_ = std::make_shared<const TextSearch>(document_.buffer().storable(findField_->text()), document_.buffer().encoding(),
                                           options);
    forgetMatch();
    setStatus(search_->error().isEmpty() ? QString()
                                         : QStringLiteral("Invalid regular expression: %1").arg(search_->error()));
}

void FindBar::findNext()
{
    if (!isVisible())
        adoptTerms();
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
    if (!isVisible())
        adoptTerms();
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
        setStatus(QString());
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
    // search or Escape stops the search and drops its answer.
    phase_ = Phase::Searching;
    work_.run(
        [search = search_, snapshot = document_.snapshot(), from, direction](JobControl &control) {
            return search->find(snapshot.text, from, direction, goOnUnlessStopped(control));
        },
        [this](const std::optional<TextSearch::Found> &found) {
            phase_ = Phase::Idle;
            showFound(found);
        });
    setStatus(QStringLiteral("Searching..."));
}

void FindBar::showFound(const std::optional<TextSearch::Found> &found)
{
    if (!found) {
        setStatus(QStringLiteral("Not found"));
        return;
    }
    show(*found);
}

void FindBar::show(const TextSearch::Found &found)
{
    editor_.selectBytes(found.match.start, found.match.end);
    current_ = found.match;
    wrapped_ = found.wrapped;
    const qsizetype longestWaited = regularExpression_->isChecked() ? kLongestWaitedRegexSearch : kLongestWaitedCount;
    if (document_.buffer().size() > longestWaited) {
        countInBackground();
        return;
    }
    const auto count = countMatches(*search_, document_.gatheredBytes(), current_->start, [](qsizetype) { return true; });
    setStatus(place(*count, wrapped_));
}

void FindBar::countInBackground()
{
    phase_ = Phase::Counting;
    const TextBuffer::Snapshot snapshot = document_.snapshot();
    workSize_ = snapshot.text.size();
    work_.run(
        [search = search_, snapshot, shownStart = current_->start](JobControl &control) {
            return countMatches(*search, snapshot.text, shownStart, goOnUnlessStopped(control));
        },
        [this](const std::optional<MatchCount> &count) {
            phase_ = Phase::Idle;
            if (count)
                setStatus(place(*count, wrapped_));
        },
        [this](qsizetype counted) { setStatus(QStringLiteral("Counting... ") + percent(counted, workSize_)); });
    setStatus(QStringLiteral("Counting... ") + percent(0, workSize_));
}

void FindBar::forgetMatch()
{
    // A count or a search under way says so in the bar, and no longer holds.
    if (phase_ == Phase::Searching || phase_ == Phase::Counting) {
        work_.cancel();
        phase_ = Phase::Idle;
        setStatus(QString());
    }
    current_.reset();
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
        setStatus(QStringLiteral("Not found"));
        return;
    }
    editor_.beginReplacing(record);
    editor_.continueReplacing(std::numeric_limits<qsizetype>::max());
    setStatus(QStringLiteral("%1 replaced").arg(number(record->count())));
}

void FindBar::findReplacementsInBackground(const QByteArray &replacement)
{
    // On a snapshot: the text is not held meanwhile, but an edit makes the
    // matches stale and ends the replace-all.
    phase_ = Phase::FindingReplacements;
    const TextBuffer::Snapshot snapshot = document_.snapshot();
    workSize_ = snapshot.text.size();
    work_.run(
        [search = search_, snapshot, replacement](JobControl &control) {
            return findReplacements(*search, snapshot.text, replacement, goOnUnlessStopped(control));
        },
        [this](const std::shared_ptr<ReplacedMatches> &record) { startReplacing(record); },
        [this](qsizetype found) {
            setStatus(QStringLiteral("Finding matches... ") + percent(found, workSize_));
        });
    editor_.watchKeys(this);
    setStatus(QStringLiteral("Finding matches... ") + percent(0, workSize_));
}

void FindBar::startReplacing(const std::shared_ptr<ReplacedMatches> &record)
{
    if (record->isEmpty()) {
        phase_ = Phase::Idle;
        editor_.unwatchKeys(this);
        setStatus(QStringLiteral("Not found"));
        return;
    }
    phase_ = Phase::Replacing;
    walk_ = TextDocument::Walk::Replacing;
    replacingTotal_ = record->count();
    editor_.beginReplacing(record);
    replaceTimer_.start(0);
    replaceStep();
}

// Replaces a slice and tells how far that got, until all are replaced.
void FindBar::replaceStep()
{
    if (phase_ != Phase::Replacing)
        return;
    if (!editor_.continueReplacing(kReplaceSlice)) {
        setStatus(walkProgress());
        return;
    }
    endReplacingAll();
}

QString FindBar::walkProgress() const
{
    const QString done = percent(document_.replacedSoFar(), replacingTotal_);
    switch (walk_) {
    case TextDocument::Walk::Undoing:
        return QStringLiteral("Undoing replace all... ") + done;
    case TextDocument::Walk::Redoing:
        return QStringLiteral("Redoing replace all... ") + done;
    case TextDocument::Walk::Replacing:
        break;
    }
    return QStringLiteral("Replacing... ") + done;
}

void FindBar::walkBegun()
{
    phase_ = Phase::Replacing;
    walk_ = document_.walk();
    replacingTotal_ = document_.replacingCount();
    // Shown without the focus, so that the user sees how far it got.
    if (!isVisible())
        QWidget::show();
    setStatus(walkProgress());
    editor_.watchKeys(this);
    replaceTimer_.start(0);
}

void FindBar::finishReplacingAll()
{
    if (phase_ != Phase::Replacing)
        return;
    editor_.continueReplacing(std::numeric_limits<qsizetype>::max());
    endReplacingAll();
}

void FindBar::endReplacingAll()
{
    phase_ = Phase::Idle;
    replaceTimer_.stop();
    editor_.unwatchKeys(this);
    setStatus(walk_ == TextDocument::Walk::Undoing ? QStringLiteral("%1 replacements undone").arg(number(replacingTotal_))
                                                   : QStringLiteral("%1 replaced").arg(number(replacingTotal_)));
}

void FindBar::stopReplacingAll(const QString &why)
{
    if (!replacingAll())
        return;
    // An undo or redo cannot be left half made: it is finished.
    if (phase_ == Phase::Replacing && walk_ != TextDocument::Walk::Replacing) {
        finishReplacingAll();
        return;
    }
    const Phase phase = phase_;
    phase_ = Phase::Idle;
    replaceTimer_.stop();
    if (phase == Phase::FindingReplacements)
        work_.cancel();
    editor_.unwatchKeys(this);
    if (phase == Phase::Replacing)
        editor_.cancelReplacing();
    if (!why.isEmpty())
        setStatus(why);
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
    if (watched == status_ && event->type() == QEvent::Resize)
        fitStatus();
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
