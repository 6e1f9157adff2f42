/*
 * Runs the page checks as background work on a snapshot of the text and shows what they find as
 * marks, list rows, tooltips and a status line. Found problems keep the positions they had in that
 * snapshot; two logs of later edits, one since the results shown and one since the running check
 * started, translate between those positions and today's text. When a check finishes, its own log
 * replaces the other one together with the results. A log that grows past its limit makes its
 * results outdated, and they are then neither drawn nor visited.
 */
#include "problemsbar.h"

#include "application.h"
#include "editor.h"
#include "htmlvalidation.h"
#include "viewmetrics.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString number(qsizetype n)
{
    return QLocale(QLocale::English).toString(qint64(n));
}

// The count with its noun: 1 gives "1 error", 0 gives "0 errors" and 1200 gives "1,200 errors",
// grouped the English way whatever the system's locale.
QString counted(qsizetype n, const char *one, const char *many)
{
    return number(n) + u' ' + QString::fromLatin1(n == 1 ? one : many);
}

// The rows the list shows at most; the marks cover every problem kept.
constexpr int kListRows = 6;

} // namespace

ProblemsBar::ProblemsBar(Editor &editor, TextDocument &document, QWidget *parent)
    : QWidget(parent), editor_(editor), document_(document)
{
    setObjectName(QStringLiteral("ProblemsBar"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    auto *top = new QHBoxLayout;
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("ProblemsStatus"));
    auto *closeButton = new QToolButton(this);
    closeButton->setObjectName(QStringLiteral("CloseProblems"));
    closeButton->setText(QStringLiteral("x"));
    closeButton->setToolTip(QStringLiteral("Close"));
    closeButton->setAutoRaise(true);
    top->addWidget(status_, 1);
    top->addWidget(closeButton);
    layout->addLayout(top);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("ProblemsList"));
    list_->setUniformItemSizes(true);
    // Six rows of text plus the frame and a little slack: with a font height of 16 and a frame of
    // 1 that is 16 * 6 + 2 + 4 = 102 pixels.
    list_->setMaximumHeight(list_->fontMetrics().height() * kListRows + 2 * list_->frameWidth() + 4);
    layout->addWidget(list_);
    connect(closeButton, &QToolButton::clicked, this, &ProblemsBar::close);
    // Without a current row this is -1, which becomes a huge index as std::size_t and is turned
    // away by goTo's range test.
    connectHandler(list_, &QListWidget::itemActivated, this, [this] { goTo(std::size_t(list_->currentRow())); });
    connectHandler(list_, &QListWidget::itemClicked, this, [this] { goTo(std::size_t(list_->currentRow())); });
    pause_.setSingleShot(true);
    pause_.setInterval(kPause);
    connectHandler(&pause_, &QTimer::timeout, this, [this] {
        // The size is read when the pause ends, so it is that of the text about to be checked. A
        // larger page is checked only through checkPage.
        if (whileTyping_ && document_.buffer().size() <= kLargestCheckedWhileTyping)
            startCheck();
    });
    document_.addObserver(this);
    editor_.addPaintProvider(this);
    editor_.watchToolTips(this);
    hide();
}

ProblemsBar::~ProblemsBar()
{
    // The work's callbacks use this object, so it is stopped before anything else is taken down.
    work_.cancel();
    editor_.unwatchKeys(this);
    editor_.removePaintProvider(this);
    document_.removeObserver(this);
}

// Turning it on waits out one pause before checking. Turning it off also cancels a check already
// running, even one that was asked for.
void ProblemsBar::setCheckingWhileTyping(bool on)
{
    whileTyping_ = on;
    if (on) {
        pause_.start();
        return;
    }
    pause_.stop();
    // What was found stays until the next check asked for.
    if (work_.isRunning())
        cancel();
}

void ProblemsBar::checkPage()
{
    pause_.stop();
    // Shown before showList, which fills the list only while the bar is visible.
    QWidget::show();
    showList();
    startCheck();
    // Escape in the text cancels a check asked for; one after a pause in
    // typing leaves the key to the text.
    editor_.watchKeys(this);
    // Comes last because showList has just written the summary of the previous check to the same
    // label.
    setStatus(QStringLiteral("Checking page..."));
}

// The log of edits is emptied as the snapshot is taken, so that it holds just the edits that
// separate the snapshot from the current text. The folder is also read here, before the work
// starts, and the job gets its own copies of everything it reads.
void ProblemsBar::startCheck()
{
    const TextBuffer::Snapshot snapshot = document_.snapshot();
    workSize_ = snapshot.text.size();
    editsSinceStarted_.clear();
    startedOutdated_ = false;
    PageText page{snapshot.text, document_.buffer().encoding(), folder_ ? folder_() : QString()};
    work_.run(
        [snapshot, page](JobControl &control) {
            // The :: is needed: inside this class a plain checkPage would name the member
            // function, not the check itself.
            PageCheckResult own = ::checkPage(page, &control);
            // A stopped check skips the validator and hands back an empty result flagged as
            // stopped.
            if (own.stopped || control.stopRequested())
                return PageCheckResult{{}, 0, true};
            return mergeProblems(std::move(own), validatePage(page));
        },
        [this](PageCheckResult result) { checked(std::move(result)); },
        [this](qsizetype done) {
            // The max keeps an empty page from dividing by zero. With 1,048,576 of 4,194,304 bytes
            // done this shows 25%.
            setStatus(QStringLiteral("Checking page... %1%").arg(done * 100 / std::max<qsizetype>(1, workSize_)));
        });
}

void ProblemsBar::checked(PageCheckResult result)
{
    editor_.unwatchKeys(this);
    // So many edits while it ran that what it found cannot be placed.
    if (startedOutdated_) {
        setStatus(QStringLiteral("The text changed: check the page again"));
        if (whileTyping_)
            pause_.start();
        return;
    }
    found_ = std::move(result);
    checked_ = true;
    // The new problems lie in the snapshot this check started from, so the edits made while it ran
    // are the ones to move them through. The older log belongs to the results just replaced.
    editsSinceFound_ = std::move(editsSinceStarted_);
    foundOutdated_ = false;
    showList();
    editor_.repaintText();
    Q_EMIT problemsChanged();
}

// Keeps the problems of the last finished check. With nothing running it returns early, so the
// status line is not overwritten.
void ProblemsBar::cancel()
{
    if (!work_.isRunning())
        return;
    work_.cancel();
    editor_.unwatchKeys(this);
    setStatus(QStringLiteral("Check cancelled"));
}

// Only hides the bar: the problems found stay, and so do their marks in the text.
void ProblemsBar::close()
{
    cancel();
    hide();
    editor_.setFocus();
}

QString ProblemsBar::summary() const
{
    qsizetype errors = 0;
    for (const PageProblem &p : found_.problems)
        errors += p.severity == PageProblem::Severity::Error;
    const qsizetype warnings = qsizetype(found_.problems.size()) - errors;
    if (!checked_)
        return QStringLiteral("Not checked yet");
    if (found_.problems.empty())
        return QStringLiteral("No problems found");
    QString text = counted(errors, "error", "errors") + QStringLiteral(", ") + counted(warnings, "warning", "warnings");
    if (found_.notListed)
        text += QStringLiteral(" (and %1 more not listed)").arg(number(found_.notListed));
    return text;
}

// Rows are added in the order of found_.problems, one for each, because goTo uses the row number
// as an index into it. A hidden bar gets its status line updated but not its rows.
void ProblemsBar::showList()
{
    setStatus(foundOutdated_ ? QStringLiteral("The text changed: check the page again") : summary());
    if (!isVisible())
        return;
    list_->clear();
    if (foundOutdated_)
        return;
    QStringList lines;
    lines.reserve(qsizetype(found_.problems.size()));
    for (const PageProblem &p : found_.problems)
        lines << QStringLiteral("%1:%2 %3").arg(p.line).arg(p.column).arg(p.message);
    list_->addItems(lines);
}

void ProblemsBar::setStatus(const QString &text)
{
    statusText_ = text;
    status_->setText(text);
}

QString ProblemsBar::count() const
{
    return foundOutdated_ || found_.problems.empty() ? QString() : summary();
}

QString ProblemsBar::status() const
{
    return statusText_;
}

// Undoes the edits from the newest to the oldest. With 2 bytes replaced by 5 at position 10,
// today's 20 was 20 + 2 - 5 = 17, while 12 lies within the inserted bytes and falls back to 10.
qsizetype ProblemsBar::checkedAt(qsizetype position) const
{
    for (auto edit = editsSinceFound_.rbegin(); edit != editsSinceFound_.rend(); ++edit) {
        if (position >= edit->position + edit->inserted)
            position += edit->removed - edit->inserted;
        else if (position > edit->position)
            position = edit->position;
    }
    return position;
}

// Replays the edits from the oldest on, as each position is given in the text its predecessors
// left. With 2 bytes replaced by 5 at 10, a problem at 20 to 25 moves to 23 to 28, one at 4 to 10
// stays, and one at 11 to 14 is lost. Text inserted exactly at a problem's start pushes it along;
// at its end it leaves it alone.
std::optional<std::pair<qsizetype, qsizetype>> ProblemsBar::nowAt(const PageProblem &problem) const
{
    qsizetype start = problem.start;
    qsizetype end = problem.end;
    for (const Edit &edit : editsSinceFound_) {
        if (end <= edit.position) {
            continue;
        }
        if (start >= edit.position + edit.removed) {
            start += edit.inserted - edit.removed;
            end += edit.inserted - edit.removed;
            continue;
        }
        // The edit went over the problem's text: the next check says what
        // became of it.
        return std::nullopt;
    }
    return std::make_pair(start, end);
}

// The ranges follow the edits, but the line and column in the text remain those of the check.
std::vector<ProblemsBar::Shown> ProblemsBar::shownProblems() const
{
    std::vector<Shown> shown;
    if (foundOutdated_)
        return shown;
    for (const PageProblem &p : found_.problems) {
        if (const auto at = nowAt(p))
            shown.push_back({p.severity, at->first, at->second, QStringLiteral("%1:%2 %3").arg(p.line).arg(p.column).arg(p.message)});
    }
    return shown;
}

std::vector<TextMark> ProblemsBar::marks(qsizetype from, qsizetype to) const
{
    std::vector<TextMark> marks;
    if (foundOutdated_ || found_.problems.empty())
        return marks;
    // The search runs in the checked text's positions, by which the problems are sorted; nowAt
    // then turns each hit back into today's.
    const qsizetype checkedFrom = checkedAt(from);
    const qsizetype checkedTo = checkedAt(to);
    const auto &problems = found_.problems;
    // Sorted by start; a problem's range is short, so those starting a
    // little before the bytes shown are looked at too.
    auto first = std::lower_bound(problems.begin(), problems.end(), checkedFrom,
                                  [](const PageProblem &p, qsizetype at) { return p.start < at; });
    // Counts problems, not bytes: a search that lands on index 100 starts from 36. Those ending
    // before the range are skipped below.
    for (int back = 0; first != problems.begin() && back < 64; ++back)
        --first;
    const ViewMetrics &metrics = editor_.viewMetrics();
    for (auto p = first; p != problems.end() && p->start < checkedTo; ++p) {
        if (p->end <= checkedFrom)
            continue;
        if (const auto at = nowAt(*p))
            marks.push_back(p->severity == PageProblem::Severity::Error
                                ? TextMark{at->first, at->second, metrics.errorMark, GutterMark::Error}
                                : TextMark{at->first, at->second, metrics.warningMark, GutterMark::Warning});
    }
    return marks;
}

// An edit during a check goes into both logs, since the results shown and those to come start from
// different texts. The first edit beyond 512 marks the results outdated, and they stay so until a
// check delivers new ones or the document is reset.
void ProblemsBar::changed(const DocumentChange &change)
{
    const Edit edit{change.position, change.removed.size(), change.inserted};
    if (editsSinceFound_.size() < kMostEdits) {
        editsSinceFound_.push_back(edit);
    } else if (!foundOutdated_) {
        foundOutdated_ = true;
        setStatus(QStringLiteral("The text changed: check the page again"));
        editor_.repaintText();
        Q_EMIT problemsChanged();
    }
    if (work_.isRunning()) {
        if (editsSinceStarted_.size() < kMostEdits)
            editsSinceStarted_.push_back(edit);
        else
            startedOutdated_ = true;
    }
    if (whileTyping_)
        pause_.start();
}

void ProblemsBar::reset()
{
    work_.cancel();
    editor_.unwatchKeys(this);
    found_ = {};
    checked_ = false;
    editsSinceFound_.clear();
    foundOutdated_ = false;
    // Called once the flags are cleared, so that the status reads "Not checked yet".
    showList();
    Q_EMIT problemsChanged();
    if (whileTyping_)
        pause_.start();
}

// The comparison is strict because goTo leaves the selection at the problem's start, which must
// not be found again. With problems at 10, 40 and 70, a caret at 40 leads to 70, and one at 70
// wraps round to the first, 10.
void ProblemsBar::nextProblem()
{
    const qsizetype caret = document_.selectionStart();
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < found_.problems.size() && !foundOutdated_; ++i) {
        if (const auto at = nowAt(found_.problems[i])) {
            if (at->first > caret)
                return goTo(i);
            if (!first)
                first = i;
        }
    }
    if (first)
        goTo(*first);
}

void ProblemsBar::previousProblem()
{
    const qsizetype caret = document_.selectionStart();
    std::optional<std::size_t> last;
    // The test comes before the decrement, so the unsigned index runs from the last problem down
    // to 0 without wrapping, and an empty list is never entered.
    for (std::size_t i = found_.problems.size(); i-- > 0 && !foundOutdated_;) {
        if (const auto at = nowAt(found_.problems[i])) {
            if (at->first < caret)
                return goTo(i);
            if (!last)
                last = i;
        }
    }
    if (last)
        goTo(*last);
}

// `index` counts in the list, which is the problems as found.
void ProblemsBar::goTo(std::size_t index)
{
    if (foundOutdated_ || index >= found_.problems.size())
        return;
    const PageProblem &problem = found_.problems[index];
    const auto at = nowAt(problem);
    if (!at) {
        setStatus(QStringLiteral("The text there changed: check the page again"));
        return;
    }
    editor_.selectBytes(at->first, at->second);
    editor_.setFocus();
    // The list may have no rows, as it is not filled while the bar is hidden.
    if (list_->count() > int(index))
        list_->setCurrentRow(int(index));
    setStatus(QStringLiteral("%1:%2 %3").arg(problem.line).arg(problem.column).arg(problem.message));
}

std::optional<QString> ProblemsBar::messageAt(qsizetype position) const
{
    if (foundOutdated_)
        return std::nullopt;
    QStringList messages;
    for (const PageProblem &p : found_.problems) {
        // Problems are sorted by their start in the checked text, so the position is translated
        // before comparing and the loop can stop at the first one beyond it.
        if (p.start > checkedAt(position))
            break;
        const auto at = nowAt(p);
        // The end counts as inside: a problem at 20 to 25 also answers for position 25.
        if (at && at->first <= position && position <= at->second)
            messages << p.message;
    }
    if (messages.isEmpty())
        return std::nullopt;
    return messages.join(u'\n');
}

bool ProblemsBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const std::optional<qsizetype> position = editor_.positionUnder(help->globalPos());
        if (const std::optional<QString> message = position ? messageAt(*position) : std::nullopt) {
            QToolTip::showText(help->globalPos(), *message, static_cast<QWidget *>(watched));
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    // Only while a check runs does the bar watch the text's keys.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && work_.isRunning()) {
        cancel();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// With the focus in the bar, the first Escape cancels a running check and the next one closes the
// bar.
void ProblemsBar::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (work_.isRunning())
            cancel();
        else
            close();
        return;
    }
    QWidget::keyPressEvent(event);
}
