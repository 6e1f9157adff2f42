/*
 * Runs the dock panel for finding and replacing in files, from typing the pattern to undoing a
 * replace. setState() fits the widgets to the mode and the state: a search goes from idle to
 * searching, then back to idle or, for a replace, to a preview that apply() works from. Searching,
 * rewriting closed files and undoing happen in work_ off the panel's thread; found files travel
 * through a locked Feed that takeFound() empties into the results. The worker of a replace or undo
 * holds bare pointers to search_ and undo_, so these must outlive it.
 */
#include "sitesearchpanel.h"

#include "application.h"
#include "sitedocuments.h"
#include "workers.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <algorithm>
#include <atomic>

namespace {

// Draws a match's line with the match marked, and in a replace what it
// becomes right after it.
class MarkDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Rows without a mark, such as those of files, are drawn the ordinary way.
        const QVariant mark = index.data(SiteResults::MarkRole);
        if (!mark.isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QString text = item.text;
        // The style still draws the background, selection, check box and focus, but no text; the
        // text is drawn below in pieces, which a single style call cannot colour separately.
        item.text.clear();
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

        const QPoint span = mark.toPoint();
        const QString before = text.left(span.x());
        const QString marked = text.mid(span.x(), span.y());
        const QString after = text.mid(span.x() + span.y());
        const QVariant replacement = index.data(SiteResults::ReplacementRole);

        // The style says where the text would go, check box allowed for, so the pieces line up
        // with ordinary rows.
        QRect rect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget).adjusted(2, 0, -2, 0);
        painter->save();
        painter->setClipRect(rect);
        const QFontMetrics metrics(item.font);
        const bool selected = item.state & QStyle::State_Selected;
        const QColor textColour = item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        // Draws one piece at the left edge of `rect` and moves that edge past it, so the pieces
        // must be drawn in reading order. An invalid colour means no background.
        const auto piece = [&](const QString &part, const QColor &background, bool strike) {
            const int width = metrics.horizontalAdvance(part);
            const QRect area(rect.left(), rect.top(), width, rect.height());
            if (background.isValid())
                painter->fillRect(area, background);
            QFont font = item.font;
            font.setStrikeOut(strike);
            painter->setFont(font);
            painter->setPen(textColour);
            painter->drawText(area, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, part);
            rect.setLeft(rect.left() + width);
        };
        // The palette decides between the two sets of marking colours, so that the text stays
        // legible on a dark theme.
        const bool dark = item.palette.color(QPalette::Base).lightness() < 128;
        piece(before, {}, false);
        // With "old value", a mark of (0, 3) and the replacement "new", this gives "old" struck
        // out, then "new", then " value". In a plain search the mark is coloured but not struck.
        // An empty replacement is still a valid value, so a deletion shows as struck text.
        piece(marked, dark ? QColor(0x80, 0x60, 0x00) : QColor(0xff, 0xe0, 0x60), replacement.isValid());
        if (replacement.isValid())
            piece(replacement.toString(), dark ? QColor(0x20, 0x60, 0x30) : QColor(0xb0, 0xf0, 0xb0), false);
        piece(after, {}, false);
        painter->restore();
    }
};

QString number(qsizetype value)
{
    return QLocale().toString(qlonglong(value));
}

// The number with its noun: 1 gives "1 file", while 0 and 2 give "0 files" and "2 files".
QString plural(qsizetype count, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(number(count), QLatin1String(count == 1 ? one : many));
}

// "3 matches in 2 files (5,000 files searched; 1 binary file skipped)".
QString searchSummary(const SiteSearchOutcome &outcome)
{
    // The files searched are always named; the other notes come only when their count is not zero.
    QStringList notes{plural(outcome.counts.files, "file searched", "files searched")};
    if (outcome.counts.binaryFiles)
        notes << plural(outcome.counts.binaryFiles, "binary file skipped", "binary files skipped");
    if (outcome.counts.largeFiles)
        notes << plural(outcome.counts.largeFiles, "file over the size limit skipped",
                        "files over the size limit skipped");
    if (outcome.counts.unreadableFiles)
        notes << plural(outcome.counts.unreadableFiles, "file could not be read", "files could not be read");
    if (outcome.counts.unreadableFolders)
        notes << plural(outcome.counts.unreadableFolders, "folder could not be read", "folders could not be read");
    if (outcome.counts.linksOutside)
        notes << plural(outcome.counts.linksOutside, "link leading out of the folder skipped",
                        "links leading out of the folder skipped");
    QString text = QStringLiteral("%1 in %2 (%3)")
                       .arg(plural(outcome.matches, "match", "matches"), plural(outcome.filesMatched, "file", "files"),
                            notes.join(QStringLiteral("; ")));
    if (outcome.full)
        text = QStringLiteral("Only the first %1 are listed: ").arg(plural(outcome.matches, "match", "matches")) + text;
    // Put on last, so that a search both full and stopped reads "Stopped: Only the first ...".
    if (outcome.stopped)
        text = QStringLiteral("Stopped: ") + text;
    return text;
}

} // namespace

// The three calls depend on their order: the layout places the widgets that createFields() makes,
// and setState() sets them up for the mode and asks the results for their count.
SiteSearchPanel::SiteSearchPanel(SiteDocuments &documents, QWidget *parent)
    : QDockWidget(QStringLiteral("Find in files"), parent), documents_(documents),
      undo_(std::make_unique<ReplaceUndo>())
{
    setObjectName(QStringLiteral("siteSearchPanel"));
    createFields();
    createLayout();
    setState(State::Idle);
}

SiteSearchPanel::~SiteSearchPanel() = default;

// The widgets placed in the panel are made without a parent here; createLayout() puts them in a
// layout, which hands them to the panel's inner widget.
void SiteSearchPanel::createFields()
{
    pattern_ = new QLineEdit;
    pattern_->setObjectName(QStringLiteral("siteFindText"));
    replacementLabel_ = new QLabel(QStringLiteral("&Replace with:"));
    replacement_ = new QLineEdit;
    replacement_->setObjectName(QStringLiteral("siteReplaceText"));
    replacementLabel_->setBuddy(replacement_);
    matchCase_ = new QCheckBox(QStringLiteral("Match case"));
    wholeWords_ = new QCheckBox(QStringLiteral("Wh&ole words"));
    regularExpression_ = new QCheckBox(QStringLiteral("Reg&ular expression"));
    include_ = new QLineEdit(WalkOptions::defaultInclude().join(u' '));
    include_->setObjectName(QStringLiteral("siteInclude"));
    exclude_ = new QLineEdit;
    exclude_->setObjectName(QStringLiteral("siteExclude"));
    findButton_ = new QPushButton(QStringLiteral("Find"));
    findButton_->setObjectName(QStringLiteral("siteFind"));
    applyButton_ = new QPushButton(QStringLiteral("A&pply"));
    applyButton_->setObjectName(QStringLiteral("siteApply"));
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("siteStatus"));
    // The text can hold a pattern's error message, in which a "<" must not be taken for markup.
    status_->setTextFormat(Qt::PlainText);
    results_ = new SiteResults(this);
    view_ = new QTreeView;
    view_->setObjectName(QStringLiteral("siteResults"));
    view_->setHeaderHidden(true);
    // The view measures one row and uses its height for all, which matters with hundreds of
    // thousands of matches.
    view_->setUniformRowHeights(true);
    view_->setModel(results_);
    view_->setItemDelegate(new MarkDelegate(view_));

    // Enter in any of the four fields starts the search, just like the button.
    for (QLineEdit *field : {pattern_, replacement_, include_, exclude_})
        connectHandler(field, &QLineEdit::returnPressed, this, [this] { find(); });
    connectHandler(findButton_, &QPushButton::clicked, this, [this] { find(); });
    connectHandler(applyButton_, &QPushButton::clicked, this, [this] { apply(); });
    connect(view_, &QTreeView::activated, this, [this](const QModelIndex &index) {
        guardedCall([&] { activate(index); });
    });
    // A file's first matches show as they come in.
    connect(results_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent, int first, int last) {
        // Only rows at the top level, the files, and only the first 50 of them, so a large result
        // does not open thousands of branches. Rows 48 to 120 arriving together expand 48 and 49.
        if (!parent.isValid() && first < 50)
            for (int row = first; row <= std::min(last, 49); ++row)
                view_->expand(results_->index(row, 0));
    });
}

void SiteSearchPanel::createLayout()
{
    // The access keys keep clear of the menu bar's and the find bar's, which
    // may be on screen with the panel.
    auto *inside = new QWidget;
    auto *grid = new QGridLayout(inside);
    auto *findLabel = new QLabel(QStringLiteral("Fi&nd:"));
    findLabel->setBuddy(pattern_);
    auto *includeLabel = new QLabel(QStringLiteral("&Include:"));
    includeLabel->setBuddy(include_);
    auto *excludeLabel = new QLabel(QStringLiteral("Exclu&de:"));
    excludeLabel->setBuddy(exclude_);
    grid->addWidget(findLabel, 0, 0);
    grid->addWidget(pattern_, 0, 1);
    grid->addWidget(replacementLabel_, 0, 2);
    grid->addWidget(replacement_, 0, 3);
    auto *options = new QHBoxLayout;
    options->addWidget(matchCase_);
    options->addWidget(wholeWords_);
    options->addWidget(regularExpression_);
    grid->addLayout(options, 0, 4);
    grid->addWidget(includeLabel, 1, 0);
    grid->addWidget(include_, 1, 1);
    grid->addWidget(excludeLabel, 1, 2);
    grid->addWidget(exclude_, 1, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(findButton_);
    buttons->addWidget(applyButton_);
    buttons->addStretch();
    grid->addLayout(buttons, 1, 4);
    grid->addWidget(status_, 2, 0, 1, 5);
    grid->addWidget(view_, 3, 0, 1, 5);
    // The results take whatever height is to spare; the rows of fields keep theirs.
    grid->setRowStretch(3, 1);
    setWidget(inside);
}

// Reads mode_ and the number of files listed, so both have to be up to date before the call:
// change the results first, then the state.
void SiteSearchPanel::setState(State state)
{
    state_ = state;
    const bool replacing = mode_ == Mode::Replace;
    replacementLabel_->setVisible(replacing);
    replacement_->setVisible(replacing);
    applyButton_->setVisible(replacing);
    // A preview that found nothing leaves Apply disabled.
    applyButton_->setEnabled(state == State::Previewed && results_->fileCount() > 0);
    findButton_->setText(replacing ? QStringLiteral("Pre&view") : QStringLiteral("Find"));
    // Find stays enabled while searching, as pressing it again starts over with the fields as they
    // now are.
    findButton_->setEnabled(state != State::Applying && state != State::Undoing);
}

// Brings the panel up for a mode and a folder. Asking again for what is already running leaves
// that running.
void SiteSearchPanel::start(Mode mode, const QString &folder)
{
    if (isBusy() && (mode != mode_ || folder != folder_))
        cancel();
    // A preview's check boxes mean nothing in the other mode, so its list goes. This has to be
    // tested while mode_ still holds the old mode.
    if (state_ == State::Previewed && mode != mode_) {
        results_->reset(folder_, SiteResults::Checks::None);
        status_->clear();
    }
    mode_ = mode;
    folder_ = folder;
    setWindowTitle(mode == Mode::Replace ? QStringLiteral("Replace in files: %1").arg(folder)
                                         : QStringLiteral("Find in files: %1").arg(folder));
    // Work under way keeps its state, and so does a preview when a replace is asked for again;
    // otherwise the panel becomes idle. The call is needed even when the state stays the same, as
    // the mode may have changed which fields show.
    setState(isBusy() ? state_ : (state_ == State::Previewed && mode == Mode::Replace ? state_ : State::Idle));
    const QString selected = documents_.selectedPattern();
    // Not while busy, so that the field goes on showing the pattern being worked with.
    if (!selected.isEmpty() && !isBusy())
        pattern_->setText(selected);
    show();
    raise();
    pattern_->setFocus();
    // With the pattern selected, typing replaces it at once.
    pattern_->selectAll();
}

QString SiteSearchPanel::statusText() const
{
    return status_->text();
}

// Starts with a new undo object, and what the old one could restore goes with it. To be called
// only while no replace or undo is running, as their worker holds a bare pointer to the old one.
void SiteSearchPanel::setUndoFolder(const QString &recoveryFolder)
{
    undo_ = std::make_unique<ReplaceUndo>(recoveryFolder);
}

// Takes the query from the fields and starts a search, after giving up the one that may be
// running. In replace mode the same search makes the preview.
void SiteSearchPanel::find()
{
    // Enter in a field gets here even while the button is disabled, and a running replace still
    // uses search_ and the rows of the list.
    if (state_ == State::Applying || state_ == State::Undoing)
        return;
    SiteQuery query;
    query.pattern = pattern_->text();
    query.replacement = replacement_->text();
    query.options.caseSensitivity = matchCase_->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    query.options.words = wholeWords_->isChecked() ? WordMatch::WholeWords : WordMatch::Anywhere;
    query.options.syntax =
        regularExpression_->isChecked() ? PatternSyntax::RegularExpression : PatternSyntax::PlainText;
    work_.cancel();
    auto search = std::make_unique<SiteSearch>(query);
    // Emptied before the pattern is looked at, so that an unusable pattern does not leave the last
    // search's matches beside its error.
    results_->reset(folder_, mode_ == Mode::Replace ? SiteResults::Checks::Checkable : SiteResults::Checks::None);
    if (query.pattern.isEmpty() || !search->isUsable()) {
        status_->setText(query.pattern.isEmpty() ? QStringLiteral("Nothing to find.") : search->error());
        // With no search_, activate() and apply() do nothing.
        search_.reset();
        setState(State::Idle);
        return;
    }
    // Kept after the search, because apply() and activate() must use the pattern the matches were
    // found with, whatever the fields say by then.
    search_ = std::move(search);

    SiteSearchJob job;
    job.root = folder_;
    job.walk.include = WalkOptions::patternsOf(include_->text());
    job.walk.exclude = WalkOptions::patternsOf(exclude_->text());
    job.query = query;
    job.openTexts = documents_.openTexts();
    job.replacing = mode_ == Mode::Replace;
    // Each search gets its own feed, and the worker shares its ownership. A search that was given
    // up can thus still write to its feed without touching freed memory or mixing its files into
    // the next one's results.
    feed_ = std::make_shared<Feed>();
    auto feed = feed_;
    setState(State::Searching);
    status_->setText(QStringLiteral("Searching..."));
    work_.run(
        [job = std::move(job), feed](JobControl &control) {
            return runSiteSearch(
                job, control,
                [&](SiteFileHits &&file) {
                    // Locked because this runs on a searching thread while takeFound() may be
                    // emptying the list on the panel's.
                    const std::lock_guard<std::mutex> lock(feed->mutex);
                    feed->files.push_back(std::move(file));
                },
                [&](qsizetype files) {
                    const std::lock_guard<std::mutex> lock(feed->mutex);
                    feed->toSearch = files;
                });
        },
        [this](SiteSearchOutcome outcome) { guardedCall([&] { searchEnded(outcome); }); },
        [this](qsizetype done) {
            // Each progress report also moves the files found so far into the list. A negative
            // number means that the walk has not yet said how many files there are.
            const qsizetype toSearch = takeFound();
            status_->setText(toSearch < 0 ? QStringLiteral("Looking for files... (Esc stops)")
                                          : QStringLiteral("Searching... %1 of %2 (Esc stops)")
                                                .arg(number(done), plural(toSearch, "file", "files")));
        });
}

// Moves what the search has found so far into the results and returns the number of files to
// search, or -1 without a feed.
qsizetype SiteSearchPanel::takeFound()
{
    if (!feed_)
        return -1;
    std::vector<SiteFileHits> files;
    qsizetype toSearch = -1;
    {
        const std::lock_guard<std::mutex> lock(feed_->mutex);
        // Swapped out under the lock and added to the model after it, so that the searching
        // threads do not wait while the view updates.
        files.swap(feed_->files);
        toSearch = feed_->toSearch;
    }
    results_->add(std::move(files));
    return toSearch;
}

void SiteSearchPanel::searchEnded(const SiteSearchOutcome &outcome)
{
    // Picks up the files found since the last progress report. It comes before the feed is let go
    // and before setState(), which enables Apply by the number of files listed.
    takeFound();
    feed_.reset();
    QString text = searchSummary(outcome);
    if (mode_ == Mode::Replace && outcome.matches > 0 && !outcome.stopped)
        text += QStringLiteral(". Apply replaces the checked ones; Esc leaves everything as it is.");
    status_->setText(text);
    // A stopped search does not become a preview, so a replace cannot be applied to a list that
    // covers only part of the folder.
    setState(mode_ == Mode::Replace && !outcome.stopped ? State::Previewed : State::Idle);
    Q_EMIT finished();
}

// Ends a search or drops a preview. In the other states it does nothing, so a replace or an undo
// that has begun is not cut off from here.
void SiteSearchPanel::cancel()
{
    if (state_ == State::Searching) {
        work_.cancel();
        // The files found up to now stay listed and can still be opened, since search_ is kept.
        takeFound();
        feed_.reset();
        status_->setText(QStringLiteral("Stopped: %1 so far.").arg(plural(results_->fileCount(), "file", "files")));
        setState(State::Idle);
        Q_EMIT finished();
    } else if (state_ == State::Previewed) {
        // The list is emptied along with the preview, so no check boxes remain that Apply would no
        // longer heed.
        results_->reset(folder_, SiteResults::Checks::None);
        status_->setText(QStringLiteral("Nothing was replaced."));
        setState(State::Idle);
    }
}

// Replaces the checked matches of the preview. Open documents are changed right here through
// documents_; closed files are collected and rewritten by the worker. Each outcome carries its row
// in the results, so replaceEnded() can put it in the right place.
void SiteSearchPanel::apply()
{
    if (state_ != State::Previewed || !search_)
        return;
    // Only the latest replace can be undone. The undo data of the one before goes now, before
    // anything new is recorded.
    undo_->clear();
    Q_EMIT undoChanged(false);
    std::vector<std::pair<qsizetype, ReplaceOutcome>> outcomes;
    // Asked for again rather than taken from the search, as documents may have been opened since
    // the preview.
    const std::vector<OpenText> open = documents_.openTexts();
    // A copy of all that the worker needs, so that it does not touch results_, which belongs to
    // the panel's thread.
    struct Closed {
        qsizetype index;
        SiteFileHits file;
        std::vector<TextMatch> matches;
    };
    std::vector<Closed> closed;
    for (qsizetype i = 0; i < results_->fileCount(); ++i) {
        const SiteFileHits &file = results_->file(i);
        std::vector<TextMatch> matches = results_->checkedMatches(i);
        // A file with nothing checked is passed over and gets no outcome, so it is not counted
        // among those left as they were.
        if (matches.empty())
            continue;
        if (!file.openPath.isEmpty()) {
            outcomes.emplace_back(i, documents_.replaceInOpen(file, matches, *search_));
            continue;
        }
        // The file was read from disk for the preview but is open in the editor by now. Rewriting
        // it would change it beneath the open document, so it is left alone and reported as
        // NowOpen.
        const bool nowOpen = std::any_of(open.begin(), open.end(), [&](const OpenText &text) {
            return text.identity.exists() && text.identity.device == file.identity.device &&
                   text.identity.inode == file.identity.inode;
        });
        if (nowOpen) {
            ReplaceOutcome outcome;
            outcome.path = file.path;
            outcome.status = ReplaceStatus::NowOpen;
            outcomes.emplace_back(i, outcome);
            continue;
        }
        closed.push_back({i, file, std::move(matches)});
    }
    setState(State::Applying);
    status_->setText(QStringLiteral("Replacing..."));
    auto closedFiles = std::make_shared<std::vector<Closed>>(std::move(closed));
    // Bare pointers for the worker. They stay good because find() refuses to run while applying,
    // and search_ is let go in replaceEnded(), after the work is done.
    SiteSearch *search = search_.get();
    ReplaceUndo *undo = undo_.get();
    work_.run(
        [closedFiles, search, undo, outcomes = std::move(outcomes)](JobControl &control) mutable {
            // Every file is either rewritten whole or left as it is; only
            // the frame going away stops the files still to do.
            std::vector<ReplaceOutcome> done(closedFiles->size());
            std::atomic<std::size_t> next{0};
            runOnThreads(workerCount(8), [&](unsigned) {
                for (std::size_t i = next++; i < closedFiles->size() && !control.stopRequested(); i = next++) {
                    const Closed &file = (*closedFiles)[i];
                    done[i] = replaceInClosedFile(file.file, file.matches, *search, *undo);
                    control.reportProgress(qsizetype(i));
                }
            });
            // Goes from the place in the list of closed files back to the row in the results. If
            // rows 1 and 4 were the closed ones, done[1] belongs to row 4.
            for (std::size_t i = 0; i < closedFiles->size(); ++i)
                outcomes.emplace_back((*closedFiles)[i].index, std::move(done[i]));
            return std::move(outcomes);
        },
        [this](std::vector<std::pair<qsizetype, ReplaceOutcome>> outcomes) {
            guardedCall([&] { replaceEnded(std::move(outcomes)); });
        });
}

// Puts each outcome on its row and sums up, for example "Replaced 7 matches in 2 files. 1 file
// left as it was: see below."
void SiteSearchPanel::replaceEnded(std::vector<std::pair<qsizetype, ReplaceOutcome>> outcomes)
{
    qsizetype replaced = 0;
    qsizetype files = 0;
    qsizetype left = 0;
    for (const auto &[index, outcome] : outcomes) {
        results_->setOutcome(index, outcome);
        if (outcome.status == ReplaceStatus::Replaced) {
            replaced += outcome.replaced;
            ++files;
        } else {
            ++left;
        }
    }
    QString text = QStringLiteral("Replaced %1 in %2.").arg(plural(replaced, "match", "matches"),
                                                             plural(files, "file", "files"));
    if (left)
        text += QStringLiteral(" %1 left as %2: see below.")
                    .arg(plural(left, "file", "files"), QLatin1String(left == 1 ? "it was" : "they were"));
    status_->setText(text);
    // The matches listed were found in the text before the replace, so their places no longer
    // hold. Without search_, activating one does nothing.
    search_.reset();
    setState(State::Idle);
    // Comes after setState(), so that whoever hears it finds the panel idle and can undo at once.
    Q_EMIT undoChanged(canUndo());
    Q_EMIT finished();
}

void SiteSearchPanel::undoReplace()
{
    if (isBusy())
        return;
    setState(State::Undoing);
    status_->setText(QStringLiteral("Putting the files back..."));
    // Withdrawn before the work starts, so that the same undo is not offered a second time while
    // it runs.
    Q_EMIT undoChanged(false);
    ReplaceUndo *undo = undo_.get();
    // The control is left unused: once begun, the undo is not told of a request to stop.
    work_.run([undo](JobControl &) { return undo->undo(); },
              [this](std::vector<ReplaceOutcome> outcomes) { guardedCall([&] { undoEnded(outcomes); }); });
}

void SiteSearchPanel::undoEnded(const std::vector<ReplaceOutcome> &outcomes)
{
    // The list is replaced as a whole, as an undo's outcomes come without the row numbers of the
    // search before it.
    results_->showOutcomes(folder_, outcomes);
    const qsizetype restored = std::count_if(outcomes.begin(), outcomes.end(), [](const ReplaceOutcome &outcome) {
        return outcome.status == ReplaceStatus::Restored;
    });
    QString text = QStringLiteral("Put back %1.").arg(plural(restored, "file", "files"));
    // With 5 outcomes and 4 of them restored, the text reads "Put back 4 files. 1 file left as it
    // is: see below."
    if (restored < qsizetype(outcomes.size()))
        text += QStringLiteral(" %1 left as %2: see below.")
                    .arg(plural(qsizetype(outcomes.size()) - restored, "file", "files"),
                         QLatin1String(outcomes.size() - restored == 1 ? "it is" : "they are"));
    status_->setText(text);
    setState(State::Idle);
    Q_EMIT finished();
}

void SiteSearchPanel::activate(const QModelIndex &index)
{
    const auto [fileIndex, hitIndex] = results_->place(index);
    // The row of a file has no match to go to, and after a replace search_ is gone; in both cases
    // nothing happens.
    if (fileIndex < 0 || hitIndex < 0 || !search_)
        return;
    const SiteFileHits &file = results_->file(fileIndex);
    const SiteHit &hit = file.hits[std::size_t(hitIndex)];
    // Matches found in an open document are shown under its name there, which may differ from the
    // path the walk came by.
    documents_.showMatch(file.openPath.isEmpty() ? file.path : file.openPath, hit.match, hit.line, *search_);
}

// Gets the keys that the focused field or list did not use itself.
void SiteSearchPanel::keyPressEvent(QKeyEvent *event)
{
    // Escape works in steps: the first stops the search or drops the preview, the next hides the
    // panel. During a replace or an undo it does nothing, but is still accepted so that it goes no
    // further.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (state_ == State::Searching || state_ == State::Previewed)
            cancel();
        else if (state_ == State::Idle)
            hide();
        event->accept();
        return;
    }
    // From the fields down into the results, at the first match.
    if (event->key() == Qt::Key_Down && event->modifiers() == Qt::NoModifier && results_->fileCount() > 0) {
        view_->setFocus();
        const QModelIndex first = results_->index(0, 0);
        // Falls back to the file's own row when it has no matches under it, as with the rows that
        // show only outcomes.
        view_->setCurrentIndex(results_->rowCount(first) > 0 ? results_->index(0, 0, first) : first);
        event->accept();
        return;
    }
    QDockWidget::keyPressEvent(event);
}
