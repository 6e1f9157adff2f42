#pragma once

#include "editorpainter.h"
#include "textdocument.h"
#include "textsearch.h"

#include <QTimer>
#include <QWidget>

#include <atomic>
#include <algorithm>
#include <memory>
#include <optional>

class Editor;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The find and replace bar at the bottom of a document window. While it is
// open it marks every match on screen (only the bytes shown are searched).
// The bar tells how it went in its own line: "3 of 1,204", "Not found", a
// wrap, an invalid pattern; it never opens a message box. Matches are
// counted in pieces between events, and a regular expression over a long
// text is searched in the background, so a long document never holds up
// typing in the find field. Replace all over a long text finds its matches
// in the background and replaces them a piece at a time between events,
// saying how far it got; Escape cancels it and leaves the text as it was.
class FindBar : public QWidget, private PaintProvider, private DocumentObserver {
    Q_OBJECT
public:
    // Both must outlive the bar.
    FindBar(Editor &editor, TextDocument &document, QWidget *parent = nullptr);
    ~FindBar() override;

    // Shows the bar with the focus in the find field (or the replace field),
    // the selection taken as the text to find when it is one short line.
    void openFind();
    void openReplace();
    // From the selection on, or back from it; with nothing to find the bar
    // opens instead.
    void findNext();
    void findPrevious();
    // Replaces the selection when it is a match, then finds the next.
    void replace();
    void replaceAll();
    // Replaces what a replace-all under way has left at once, so that what is
    // saved is never half of it; matches still being found are left to come.
    void finishReplacingAll();
    // Hides the bar and gives the focus back to the text.
    void close();

    QString status() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void createWidgets();
    // Whether the selection became the text to find.
    bool takeSelectionAsPattern();
    void showWithFocus(QLineEdit *field);
    void patternChanged();
    void findFrom(qsizetype from, SearchDirection direction);
    void findInBackground(qsizetype from, SearchDirection direction);
    void showFound(const std::optional<TextSearch::Found> &found);
    void show(const TextSearch::Found &found);
    void countStep();
    void countInBackground();
    void showCount();
    void forgetMatch();
    void findReplacementsInBackground(const QByteArray &replacement);
    void replaceStep();
    void endReplacingAll();
    bool replacingAll() const { return replacePhase_ != ReplacePhase::None; }
    // Ends a replace-all under way; what was replaced is taken back. The bar
    // says `why`.
    void stopReplacingAll(const QString &why);
    std::vector<TextMark> marks(qsizetype from, qsizetype to) const override;
    void aboutToChange(qsizetype, qsizetype) override {}
    void changed(const DocumentChange &change) override;
    void reset() override;

    Editor &editor_;
    TextDocument &document_;
    QLineEdit *findField_ = nullptr;
    QLineEdit *replaceField_ = nullptr;
    QCheckBox *matchCase_ = nullptr;
    QCheckBox *wholeWords_ = nullptr;
    QCheckBox *regularExpression_ = nullptr;
    QPushButton *replaceButton_ = nullptr;
    QPushButton *replaceAllButton_ = nullptr;
    QLabel *status_ = nullptr;

    // Shared with a search under way in the background.
    std::shared_ptr<const TextSearch> search_;

    // The count of all matches and the place of the one shown among them,
    // walked a slice at a time.
    struct MatchCount {
        qsizetype at = 0;
        qsizetype counted = 0;
        std::optional<qsizetype> ordinal;
        // Counts one more slice; true when the walk is done.
        bool step(const TextSearch &search, QByteArrayView text, qsizetype shownStart);
        // The match shown is counted even when the walk steps over it, as an
        // overlapping match can be.
        qsizetype total() const { return std::max(counted, ordinal.value_or(0)); }
    };

    // The match last shown and the count of all matches, done between events,
    // or for a regular expression over a long text in the background (then
    // the timer tells how far it got).
    std::optional<TextMatch> current_;
    bool wrapped_ = false;
    MatchCount count_;
    QTimer countTimer_;
    std::shared_ptr<std::atomic<bool>> stopCounting_;
    std::shared_ptr<std::atomic<qsizetype>> countedUpTo_;
    // Counts the reasons an answer still to come is stale.
    quint64 generation_ = 0;
    bool searching_ = false;

    // A replace-all over a long text: its matches are found on another
    // thread, which notes how far it got and looks for the word to stop; then
    // they are replaced between events.
    enum class ReplacePhase { None, Finding, Replacing };
    ReplacePhase replacePhase_ = ReplacePhase::None;
    std::shared_ptr<std::atomic<bool>> stopFinding_;
    std::shared_ptr<std::atomic<qsizetype>> foundUpTo_;
    qsizetype findingSize_ = 0;
    qsizetype replacingTotal_ = 0;
    QTimer replaceTimer_;
};
