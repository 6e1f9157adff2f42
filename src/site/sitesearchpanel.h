#pragma once

#include "backgroundwork.h"
#include "sitereplace.h"
#include "siteresults.h"
#include "sitesearch.h"

#include <QDockWidget>

#include <memory>
#include <mutex>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;
class SiteDocuments;

// The dock at the bottom of the frame for find and replace in files: the
// pattern and how it is read, which files, and the results as they come
// in. A search runs in the background on several threads; Esc stops it. A
// replace first shows every replacement, each checkable; Apply makes the
// checked ones, and the list then says what became of each file.
class SiteSearchPanel : public QDockWidget {
    Q_OBJECT
public:
    enum class Mode { Find, Replace };

    explicit SiteSearchPanel(SiteDocuments &documents, QWidget *parent = nullptr);
    ~SiteSearchPanel() override;

    // Shows the panel for searching `folder`, the pattern field focused.
    void start(Mode mode, const QString &folder);
    Mode mode() const { return mode_; }
    QString folder() const { return folder_; }
    // Runs the search (a replace's preview) with what the fields say.
    void find();
    // Makes the checked replacements of the preview shown.
    void apply();
    // Stops the search under way; the results so far stay.
    void cancel();
    bool isBusy() const { return work_.isRunning(); }
    // Puts back the files the last replace rewrote, where nobody changed them.
    void undoReplace();
    bool canUndo() const { return !undo_->isEmpty(); }

    // The parts, for tests that drive them as a user would.
    QLineEdit *patternField() const { return pattern_; }
    QLineEdit *replacementField() const { return replacement_; }
    QLineEdit *includeField() const { return include_; }
    QLineEdit *excludeField() const { return exclude_; }
    QCheckBox *matchCaseBox() const { return matchCase_; }
    QCheckBox *wholeWordsBox() const { return wholeWords_; }
    QCheckBox *regularExpressionBox() const { return regularExpression_; }
    QPushButton *applyButton() const { return applyButton_; }
    QTreeView *resultsView() const { return view_; }
    SiteResults *results() const { return results_; }
    QString statusText() const;
    // Where the copies for the undo are kept; for tests.
    void setUndoFolder(const QString &recoveryFolder);

Q_SIGNALS:
    // A search or a replace has ended.
    void finished();
    // "Undo replace in files" has become possible or no longer is.
    void undoChanged(bool available);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Files with matches handed over by the searching threads.
    struct Feed {
        std::mutex mutex;
        std::vector<SiteFileHits> files;
        qsizetype toSearch = -1;  // until the walk is done
    };
    enum class State { Idle, Searching, Previewed, Applying, Undoing };

    void createFields();
    void createLayout();
    void setState(State state);
    // Shows what the threads found since; gives how many files there are to
    // search, or -1 while the walk goes on.
    qsizetype takeFound();
    void searchEnded(const SiteSearchOutcome &outcome);
    void replaceEnded(std::vector<std::pair<qsizetype, ReplaceOutcome>> outcomes);
    void undoEnded(const std::vector<ReplaceOutcome> &outcomes);
    void activate(const QModelIndex &index);

    SiteDocuments &documents_;
    Mode mode_ = Mode::Find;
    State state_ = State::Idle;
    QString folder_;
    std::unique_ptr<SiteSearch> search_;
    std::shared_ptr<Feed> feed_;
    std::unique_ptr<ReplaceUndo> undo_;
    BackgroundWork work_;

    QLineEdit *pattern_ = nullptr;
    QLabel *replacementLabel_ = nullptr;
    QLineEdit *replacement_ = nullptr;
    QCheckBox *matchCase_ = nullptr;
    QCheckBox *wholeWords_ = nullptr;
    QCheckBox *regularExpression_ = nullptr;
    QLineEdit *include_ = nullptr;
    QLineEdit *exclude_ = nullptr;
    QPushButton *findButton_ = nullptr;
    QPushButton *applyButton_ = nullptr;
    QLabel *status_ = nullptr;
    QTreeView *view_ = nullptr;
    SiteResults *results_ = nullptr;
};
