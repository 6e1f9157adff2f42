#pragma once

#include "backgroundwork.h"
#include "editorpainter.h"
#include "searchterms.h"
#include "textdocument.h"
#include "textsearch.h"

#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class Editor;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// The find and replace bar at the bottom of a document window. While it is
// open it marks every match on screen (only the bytes shown are searched).
// The bar tells how it went in its own line: "3 of 1,204", "Not found", a
// wrap, an invalid pattern; it never opens a message box. The matches of a
// long text are counted in the background, and so is a regular expression
// over a long text searched, so a long document never holds up typing in the
// find field. Replace all over a long text finds its matches
// in the background and replaces them a piece at a time between events,
// saying how far it got; Escape cancels it and leaves the text as it was.
// The terms searched for are the program's: a bar opened, or Find next in a
// window whose bar is closed, goes on with what was last searched anywhere.
class FindBar : public QWidget, private PaintProvider, private DocumentObserver {
    Q_OBJECT
public:
    // All must outlive the bar.
    FindBar(Editor &editor, TextDocument &document, SearchTerms &terms, QWidget *parent = nullptr);
    ~FindBar() override;

    // Shows the bar with the focus in the find field, all of it selected, the
    // selection taken as the text to find when it is one short line.
    void openFind();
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
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void createWidgets();
    // In one row when it fits with room in the fields for a word or two, or
    // else in two: the find field with its options, the replace field with its
    // buttons and the status.
    enum class Rows { One, Two };
    void arrange(Rows rows);
    int oneRowWidth() const;
    // The status, cut short with "..." when it does not fit, then whole in
    // its tool tip.
    void setStatus(const QString &text);
    void fitStatus();
    // Takes what was last searched anywhere, if this bar has not yet.
    void adoptTerms();
    // Whether the selection became the text to find.
    bool takeSelectionAsPattern();
    void showWithFocus(QLineEdit *field);
    void patternChanged();
    void buildSearch();
    void findFrom(qsizetype from, SearchDirection direction);
    void findInBackground(qsizetype from, SearchDirection direction);
    void showFound(const std::optional<TextSearch::Found> &found);
    void show(const TextSearch::Found &found);
    void countInBackground();
    void forgetMatch();
    void findReplacementsInBackground(const QByteArray &replacement);
    void startReplacing(const std::shared_ptr<ReplacedMatches> &record);
    void replaceStep();
    void endReplacingAll();
    bool replacingAll() const { return phase_ == Phase::FindingReplacements || phase_ == Phase::Replacing; }
    // Ends a replace-all under way; what was replaced is taken back. The bar
    // says `why`.
    void stopReplacingAll(const QString &why);
    std::vector<TextMark> marks(qsizetype from, qsizetype to) const override;
    void aboutToChange(qsizetype, qsizetype) override {}
    void changed(const DocumentChange &change) override;
    void reset() override;
    // An undo or redo of a replace-all walks between events, as the
    // replace-all did, and says how far it got.
    void walkBegun() override;
    QString walkProgress() const;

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
    QString statusText_;
    QGridLayout *layout_ = nullptr;
    Rows rows_ = Rows::One;
    SearchTerms &terms_;
    quint64 termsTaken_ = 0;

    // Shared with a search under way in the background.
    std::shared_ptr<const TextSearch> search_;

    // The match last shown.
    std::optional<TextMatch> current_;
    bool wrapped_ = false;

    // What the bar is doing besides waiting for keys: a regular expression
    // over a long text searched in the background, the matches counted in the
    // background, or a replace-all over a long text, its matches found in the
    // background and then replaced a slice at a time between events.
    enum class Phase { Idle, Searching, Counting, FindingReplacements, Replacing };
    Phase phase_ = Phase::Idle;
    BackgroundWork work_;
    qsizetype workSize_ = 0;
    qsizetype replacingTotal_ = 0;
    // What the walk under way does: a replace-all, or its undo or redo.
    TextDocument::Walk walk_ = TextDocument::Walk::Replacing;
    QTimer replaceTimer_;
};
