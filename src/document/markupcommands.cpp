/*
 * Builds one window's markup menu and routes its actions to three helpers: the markup help, the
 * problems bar and the spelling marks. The constructor runs in a fixed order: the actions are
 * made, then put in the menu, then connected to handlers that call the helpers. A switch takes its
 * checked state from the settings, and that state is handed to its helper while the actions are
 * made. From then on a toggle both applies the new state and stores it.
 */
#include "markupcommands.h"

#include "application.h"
#include "markuphelp.h"
#include "problemsbar.h"
#include "prompts.h"
#include "settings.h"
#include "spelling.h"
#include "spellingmarks.h"

#include <QAction>
#include <QMenu>

namespace {

// A switch's state is read and written under the same key. Renaming one drops the choice stored
// under the old name.
const QString kCloseTagsKey = QStringLiteral("markup/closeTagsAutomatically");
const QString kIndentKey = QStringLiteral("markup/indentNewLines");
const QString kCheckWhileTypingKey = QStringLiteral("markup/checkWhileTyping");
const QString kCheckSpellingKey = QStringLiteral("markup/checkSpelling");

// The owner is the action's QObject parent and deletes it. Without a shortcut argument the key
// sequence is empty and the action has no key.
QAction *makeAction(QObject *owner, const char *name, const QString &caption, const QKeySequence &shortcut = {})
{
    auto *action = new QAction(caption, owner);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(shortcut);
    return action;
}

// The state is set before a toggled handler is connected, so it is not written back to the
// settings here. For the same reason no helper hears of it: the caller has to pass on isChecked()
// itself.
QAction *makeSwitch(QObject *owner, const char *name, const QString &caption, const QString &key)
{
    QAction *action = makeAction(owner, name, caption);
    action->setCheckable(true);
    action->setChecked(readSetting(key, true));
    return action;
}

} // namespace

// The help and the spelling marks are given this object as their parent, but the problems bar is
// given the window, which places it in its layout.
MarkupCommands::MarkupCommands(Editor &editor, TextDocument &document, QWidget *window)
    : QObject(window), help_(new MarkupHelp(editor, document, this)), problems_(new ProblemsBar(editor, document, window)),
      spelling_(new SpellingMarks(editor, document, SpellingDictionaries::shared(), this))
{
    // The menu and the connections use the action pointers, which are null until createActions()
    // has run. Connecting last also keeps the handlers quiet while the switches get their first
    // state.
    createActions();
    createMenu(window);
    connectCommands(window);
}

void MarkupCommands::createActions()
{
    closeTag_ = makeAction(this, "CloseTag", QStringLiteral("&Close tag"), QKeySequence(Qt::CTRL | Qt::Key_Period));
    matchingTag_ = makeAction(this, "MatchingTag", QStringLiteral("Go to &matching tag"), QKeySequence(Qt::CTRL | Qt::Key_M));
    selectElement_ = makeAction(this, "SelectElement", QStringLiteral("Select &element"), QKeySequence(Qt::CTRL | Qt::Key_E));
    wrapInTag_ = makeAction(this, "WrapInTag", QStringLiteral("&Wrap in tag..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
    toggleComment_ = makeAction(this, "ToggleComment", QStringLiteral("Toggle c&omment"), QKeySequence(Qt::CTRL | Qt::Key_Slash));
    indent_ = makeAction(this, "Indent", QStringLiteral("&Indent"), QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
    outdent_ = makeAction(this, "Outdent", QStringLiteral("O&utdent"), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
    complete_ = makeAction(this, "Complete", QStringLiteral("Com&plete"), QKeySequence(Qt::CTRL | Qt::Key_Space));
    closeTagsAutomatically_ = makeSwitch(this, "CloseTagsAutomatically", QStringLiteral("Close tags &automatically"), kCloseTagsKey);
    indentNewLines_ = makeSwitch(this, "IndentNewLines", QStringLiteral("Indent &new lines"), kIndentKey);
    // The help starts with both features on. Without these two calls a switch stored as off would
    // look unchecked while the help went on working.
    help_->setClosingTags(closeTagsAutomatically_->isChecked());
    help_->setIndentingLines(indentNewLines_->isChecked());
    checkPage_ = makeAction(this, "CheckPage", QStringLiteral("Check &page"));
    nextProblem_ = makeAction(this, "NextProblem", QStringLiteral("Ne&xt problem"), QKeySequence(Qt::Key_F8));
    previousProblem_ = makeAction(this, "PreviousProblem", QStringLiteral("Pre&vious problem"), QKeySequence(Qt::SHIFT | Qt::Key_F8));
    checkWhileTyping_ = makeSwitch(this, "CheckWhileTyping", QStringLiteral("Check while &typing"), kCheckWhileTypingKey);
    // Passed on by hand, as for the help's switches, because the toggled handler is not connected
    // yet.
    problems_->setCheckingWhileTyping(checkWhileTyping_->isChecked());
    checkSpelling_ = makeSwitch(this, "CheckSpelling", QStringLiteral("Check &spelling"), kCheckSpellingKey);
    spelling_->setOn(checkSpelling_->isChecked());
}

void MarkupCommands::createMenu(QWidget *window)
{
    // The window is the menu's parent. Adding an action to a menu does not transfer ownership, so
    // the actions remain children of this object.
    Markup1 = new QMenu(QStringLiteral("&Markup"), window);
    Markup1->setObjectName(QStringLiteral("Markup1"));
    Markup1->addActions({closeTag_, matchingTag_, selectElement_, wrapInTag_});
    Markup1->addSeparator();
    Markup1->addActions({toggleComment_, indent_, outdent_});
    Markup1->addSeparator();
    Markup1->addAction(complete_);
    Markup1->addSeparator();
    Markup1->addActions({closeTagsAutomatically_, indentNewLines_});
    Markup1->addSeparator();
    Markup1->addActions({checkPage_, nextProblem_, previousProblem_, checkWhileTyping_, checkSpelling_});
}

void MarkupCommands::connectCommands(QWidget *window)
{
    connectHandler(closeTag_, &QAction::triggered, this, [this] { help_->closeTag(); });
    connectHandler(matchingTag_, &QAction::triggered, this, [this] { help_->goToMatchingTag(); });
    connectHandler(selectElement_, &QAction::triggered, this, [this] { help_->selectElement(); });
    // An empty optional leaves the text alone. The name is trimmed and turned into UTF-8 because
    // the document is edited in bytes: " div " wraps in "div", while "my tag" gets as far as
    // wrapInTag(), which refuses it for the space.
    connectHandler(wrapInTag_, &QAction::triggered, this, [this, window] {
        if (const std::optional<QString> name = Prompts::instance().askTagName(window))
            help_->wrapInTag(name->trimmed().toUtf8());
    });
    connectHandler(toggleComment_, &QAction::triggered, this, [this] { help_->toggleComment(); });
    connectHandler(indent_, &QAction::triggered, this, [this] { help_->shiftLines(Shift::In); });
    connectHandler(outdent_, &QAction::triggered, this, [this] { help_->shiftLines(Shift::Out); });
    connectHandler(complete_, &QAction::triggered, this, [this] { help_->complete(); });
    // The signal is toggled and not triggered, so a change of state made from code is applied and
    // stored too. The handler changes this window's help; windows made later read the stored
    // value.
    connectHandler(closeTagsAutomatically_, &QAction::toggled, this, [this] {
        help_->setClosingTags(closeTagsAutomatically_->isChecked());
        writeSetting(kCloseTagsKey, closeTagsAutomatically_->isChecked());
    });
    connectHandler(indentNewLines_, &QAction::toggled, this, [this] {
        help_->setIndentingLines(indentNewLines_->isChecked());
        writeSetting(kIndentKey, indentNewLines_->isChecked());
    });
    connectHandler(checkPage_, &QAction::triggered, this, [this] { problems_->checkPage(); });
    connectHandler(nextProblem_, &QAction::triggered, this, [this] { problems_->nextProblem(); });
    connectHandler(previousProblem_, &QAction::triggered, this, [this] { problems_->previousProblem(); });
    connectHandler(checkWhileTyping_, &QAction::toggled, this, [this] {
        problems_->setCheckingWhileTyping(checkWhileTyping_->isChecked());
        writeSetting(kCheckWhileTypingKey, checkWhileTyping_->isChecked());
    });
    connectHandler(checkSpelling_, &QAction::toggled, this, [this] {
        spelling_->setOn(checkSpelling_->isChecked());
        writeSetting(kCheckSpellingKey, checkSpelling_->isChecked());
    });
}
