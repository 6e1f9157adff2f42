#pragma once

#include "backgroundwork.h"
#include "editorpainter.h"
#include "pagechecks.h"
#include "textdocument.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class Editor;
class QLabel;
class QListWidget;

// The page's problems: our own checks and the HTML validator's (up to
// kLargestValidatedPage) run in the background on a snapshot of the text, after a pause in typing (a page of up to kLargestCheckedWhileTyping
// bytes) or when asked ("Check page", any size, Escape cancels). Each problem
// is marked with a wavy underline, errors and warnings in two colours, and
// listed as "line:col message" in this bar at the bottom of the window. An
// edit only notes where the text moved, so the marks stay on their text until
// the next check; a keystroke costs nothing more.
class ProblemsBar : public QWidget, private PaintProvider, private DocumentObserver {
    Q_OBJECT
public:
    static constexpr qsizetype kLargestCheckedWhileTyping = 4 * 1024 * 1024;
    static constexpr int kPause = 300; // ms without an edit

    // Both must outlive the bar.
    ProblemsBar(Editor &editor, TextDocument &document, QWidget *parent = nullptr);
    ~ProblemsBar() override;

    // The folder local links are read against; empty for a document never
    // saved.
    void setFolderSource(std::function<QString()> folder) { folder_ = std::move(folder); }
    void setCheckingWhileTyping(bool on);
    bool checkingWhileTyping() const { return whileTyping_; }

    // Checks the page now and shows the bar.
    void checkPage();
    // Selects the next or the previous problem from the caret on, round the
    // end of the page.
    void nextProblem();
    void previousProblem();
    void cancel();
    void close();

    // "2 errors, 5 warnings", "Checking page... 40%", ...
    QString status() const;
    bool isChecking() const { return work_.isRunning(); }
    // The problems as they now lie in the text; one moved over by an edit is
    // left out.
    struct Shown {
        PageProblem::Severity severity;
        qsizetype start;
        qsizetype end;
        QString text; // "line:col message"
    };
    std::vector<Shown> shownProblems() const;
    // "2 errors, 5 warnings" of the last check, for the frame's status bar;
    // empty when it found nothing or the text moved past it.
    QString count() const;

Q_SIGNALS:
    // What `count` says may have changed.
    void problemsChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // An edit since the snapshot the problems were found in.
    struct Edit {
        qsizetype position;
        qsizetype removed;
        qsizetype inserted;
    };
    using Edits = std::vector<Edit>;
    // Past this many edits, moving positions through them costs more than a
    // new check: the marks go until it.
    static constexpr std::size_t kMostEdits = 512;

    std::vector<TextMark> marks(qsizetype from, qsizetype to) const override;
    void aboutToChange(qsizetype, qsizetype) override {}
    void changed(const DocumentChange &change) override;
    void reset() override;

    void startCheck();
    void checked(PageCheckResult result);
    void showList();
    void setStatus(const QString &text);
    void goTo(std::size_t index);
    // Where a problem's bytes now lie, if no edit went over them.
    std::optional<std::pair<qsizetype, qsizetype>> nowAt(const PageProblem &problem) const;
    // Where a position of today's text lay in the text checked.
    qsizetype checkedAt(qsizetype position) const;
    QString summary() const;
    // The messages of the problems at a position, one a line.
    std::optional<QString> messageAt(qsizetype position) const;

    Editor &editor_;
    TextDocument &document_;
    std::function<QString()> folder_;
    bool whileTyping_ = true;
    QTimer pause_;
    BackgroundWork work_;
    qsizetype workSize_ = 0;

    PageCheckResult found_;
    bool checked_ = false; // the text loaded was checked once
    Edits editsSinceFound_;
    bool foundOutdated_ = false;
    Edits editsSinceStarted_;
    bool startedOutdated_ = false;

    QLabel *status_ = nullptr;
    QListWidget *list_ = nullptr;
    QString statusText_;
};
