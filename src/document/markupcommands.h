#pragma once

#include <QObject>

class Editor;
class MarkupHelp;
class ProblemsBar;
class QAction;
class QMenu;
class QWidget;
class SpellingMarks;
class TextDocument;

// A document window's "&Markup" menu: closing, pairing, selecting, wrapping,
// commenting and indenting markup, completion, and the help's two switches;
// then the page's checks: "Check page", the next and previous problem,
// checking while typing and checking the spelling. The switches are
// remembered for the next windows and runs.
class MarkupCommands : public QObject {
    Q_OBJECT
public:
    // The editor and the document must outlive the commands.
    MarkupCommands(Editor &editor, TextDocument &document, QWidget *window);

    QMenu *menu() const { return Markup1; }
    MarkupHelp *help() const { return help_; }
    // The bar the window places at its bottom.
    ProblemsBar *problemsBar() const { return problems_; }
    // The misspelled words' marks, which add their items to the context menu.
    SpellingMarks *spelling() const { return spelling_; }

private:
    void createActions();
    void createMenu(QWidget *window);
    void connectCommands(QWidget *window);

    MarkupHelp *help_;
    ProblemsBar *problems_;
    SpellingMarks *spelling_;
    QMenu *Markup1 = nullptr;
    QAction *closeTag_ = nullptr;
    QAction *matchingTag_ = nullptr;
    QAction *selectElement_ = nullptr;
    QAction *wrapInTag_ = nullptr;
    QAction *toggleComment_ = nullptr;
    QAction *indent_ = nullptr;
    QAction *outdent_ = nullptr;
    QAction *complete_ = nullptr;
    QAction *closeTagsAutomatically_ = nullptr;
    QAction *indentNewLines_ = nullptr;
    QAction *checkPage_ = nullptr;
    QAction *nextProblem_ = nullptr;
    QAction *previousProblem_ = nullptr;
    QAction *checkWhileTyping_ = nullptr;
    QAction *checkSpelling_ = nullptr;
};
