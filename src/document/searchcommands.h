#pragma once

#include <QObject>

class Editor;
class FindBar;
class GoToLineBar;
struct SearchTerms;
class QAction;
class QMenu;
class QWidget;
class TextDocument;

// A document window's "&Search" menu and the two bars its commands open at
// the bottom of the window: find and replace, and go to line. The keys reach
// the actions through the program's shortcut router like every menu key.
class SearchCommands : public QObject {
    Q_OBJECT
public:
    // The editor and the document must outlive the commands' bars.
    SearchCommands(Editor &editor, TextDocument &document, SearchTerms &terms, QWidget *window);

    QMenu *menu() const { return Search1; }
    FindBar *findBar() const { return findBar_; }
    GoToLineBar *goToLineBar() const { return goToLineBar_; }

private:
    void createActions();
    void createMenu(QWidget *window);
    void connectCommands();

    FindBar *findBar_;
    GoToLineBar *goToLineBar_;
    QMenu *Search1 = nullptr;
    QAction *Find1 = nullptr;
    QAction *Findnext1 = nullptr;
    QAction *Findprevious1 = nullptr;
    QAction *Replace1 = nullptr;
    QAction *Gotoline1 = nullptr;
};
