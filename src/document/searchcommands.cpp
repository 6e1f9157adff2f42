/*
 * Makes a document window's search commands and ties them to two bars. The constructor creates the
 * bars first, then the actions, the menu that holds them and the handlers, each step using what an
 * earlier one made. When a command is triggered, its handler hides the bar it does not use and
 * then calls into the other, so the two do not share the bottom of the window.
 */
#include "searchcommands.h"

#include "application.h"
#include "findbar.h"
#include "gotolinebar.h"

#include <QAction>
#include <QMenu>

namespace {

// The owner deletes the action, and the object name makes it reachable through
// QObject::findChild().
QAction *makeAction(QObject *owner, const char *name, const QString &caption, const QKeySequence &shortcut)
{
    auto *action = new QAction(caption, owner);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(shortcut);
    return action;
}

} // namespace

SearchCommands::SearchCommands(Editor &editor, TextDocument &document, SearchTerms &terms, QWidget *window)
    : QObject(window), findBar_(new FindBar(editor, document, terms, window)),
      goToLineBar_(new GoToLineBar(editor, document, window))
{
    findBar_->setObjectName(QStringLiteral("FindBar"));
    goToLineBar_->setObjectName(QStringLiteral("GoToLineBar"));
    createActions();
    createMenu(window);
    connectCommands();
}

void SearchCommands::createActions()
{
    Find1 = makeAction(this, "Find1", QStringLiteral("&Find..."), QKeySequence(Qt::CTRL | Qt::Key_F));
    Findnext1 = makeAction(this, "Findnext1", QStringLiteral("Find &next"), QKeySequence(Qt::Key_F3));
    Findprevious1 = makeAction(this, "Findprevious1", QStringLiteral("Find &previous"), QKeySequence(Qt::SHIFT | Qt::Key_F3));
    Replace1 = makeAction(this, "Replace1", QStringLiteral("&Replace..."), QKeySequence(Qt::CTRL | Qt::Key_H));
    Gotoline1 = makeAction(this, "Gotoline1", QStringLiteral("&Go to line..."), QKeySequence(Qt::CTRL | Qt::Key_G));
}

void SearchCommands::createMenu(QWidget *window)
{
    // The menu belongs to the window, not to this object, so it is the window that deletes it.
    Search1 = new QMenu(QStringLiteral("&Search"), window);
    Search1->setObjectName(QStringLiteral("Search1"));
    Search1->addActions({Find1, Findnext1, Findprevious1});
    Search1->addSeparator();
    Search1->addAction(Replace1);
    Search1->addSeparator();
    Search1->addAction(Gotoline1);
}

void SearchCommands::connectCommands()
{
    // One bar at a time at the bottom of the window.
    connectHandler(Find1, &QAction::triggered, this, [this] {
        goToLineBar_->hide();
        findBar_->openFind();
    });
    connectHandler(Findnext1, &QAction::triggered, this, [this] {
        goToLineBar_->hide();
        findBar_->findNext();
    });
    connectHandler(Findprevious1, &QAction::triggered, this, [this] {
        goToLineBar_->hide();
        findBar_->findPrevious();
    });
    connectHandler(Replace1, &QAction::triggered, this, [this] {
        goToLineBar_->hide();
        findBar_->openFind();
    });
    connectHandler(Gotoline1, &QAction::triggered, this, [this] {
        // The other way round from the handlers above: here the find bar gives way.
        findBar_->hide();
        goToLineBar_->open();
    });
}
