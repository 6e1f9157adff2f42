/*
 * Claims shortcut keys for the whole program ahead of Qt's own handling. An application-wide event
 * filter asks the scene builder which menus are in reach, searches them in order for the pressed
 * key, and consumes the event if an item carries it. A key usually arrives first as a
 * ShortcutOverride, which is only claimed, and then as a KeyPress, which runs the item. The
 * carrier points into the scene, so the scene has to live until the item has run.
 */
#include "shortcutrouter.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QWidget>

#include <algorithm>

namespace {

const RouteItem *carrierIn(const RouteMenu &menu, QKeyCombination key)
{
    for (const RouteItem &item : menu.items) {
        if (item.key == key)
            return &item;
    }
    return nullptr;
}

QKeyCombination combinationOf(const QKeyEvent *event)
{
    // Ctrl with 5 on the keypad also carries KeypadModifier; dropping it lets the press match an
    // item bound to Ctrl+5.
    return QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key()));
}

// Only keys with Ctrl, Alt or Meta, or function keys, can be shortcuts: plain
// typing never pays for building a scene.
bool mayBeShortcut(const QKeyEvent *event)
{
    const bool modified = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return modified || (event->key() >= Qt::Key_F1 && event->key() <= Qt::Key_F35);
}

} // namespace

std::vector<QKeyCombination> textFieldKeys()
{
    std::vector<QKeyCombination> keys;
    for (const QKeySequence::StandardKey standard :
         {QKeySequence::Cut, QKeySequence::Copy, QKeySequence::Paste, QKeySequence::SelectAll, QKeySequence::Undo,
          QKeySequence::Redo}) {
        // A platform may bind several sequences to one command. Those of more than one chord are
        // left out, since a press is compared as a single combination.
        for (const QKeySequence &binding : QKeySequence::keyBindings(standard)) {
            if (binding.count() == 1)
                keys.push_back(binding[0]);
        }
    }
    return keys;
}

KeyCarrier findKeyCarrier(const KeyScene &scene, QKeyCombination key)
{
    if (!scene.frameEnabled || std::find(scene.focusKeeps.cbegin(), scene.focusKeeps.cend(), key) != scene.focusKeeps.cend())
        return {};
    std::vector<const RouteMenu *> offered;
    if (scene.origin != KeyOrigin::OtherWindow && scene.documentKeys)
        offered.push_back(&*scene.documentKeys);
    // If the context menu and the menu bar both carry Ctrl+V, a press in the editor goes to the
    // context menu, and one elsewhere in the frame to the menu bar.
    if (scene.origin == KeyOrigin::Editor && scene.contextMenu)
        offered.push_back(&*scene.contextMenu);
    for (const RouteMenu &menu : scene.menuBar)
        offered.push_back(&menu);

    for (const RouteMenu *menu : offered) {
        if (const RouteItem *item = carrierIn(*menu, key))
            return {menu, item};
    }
    return {};
}

void runKeyCarrier(const KeyCarrier &carrier)
{
    if (carrier.menu->open)
        carrier.menu->open();
    // Asked only after open() has run, because opening may change the answer. Every item needs an
    // `enabled` function; `run` may be empty.
    if (carrier.item->enabled() && carrier.item->run)
        carrier.item->run();
}

RouteMenu routeMenuOf(QMenu *menu)
{
    RouteMenu route;
    // The functions hold bare pointers, so the menu and its actions must outlive the route, even
    // while aboutToShow is handled. The items are listed before that signal, so actions a handler
    // adds are not among them.
    route.open = [menu] { Q_EMIT menu->aboutToShow(); };
    for (QAction *action : menu->actions()) {
        if (action->isSeparator() || action->menu())
            continue;
        RouteItem item;
        const QKeySequence shortcut = action->shortcut();
        if (shortcut.count() == 1)
            item.key = shortcut[0];
        item.enabled = [action] { return action->isEnabled(); };
        item.run = [action] { action->trigger(); };
        item.action = action;
        route.items.push_back(std::move(item));
    }
    return route;
}

ShortcutRouter::ShortcutRouter(SceneBuilder scene, QObject *parent) : QObject(parent), scene_(std::move(scene))
{
    qApp->installEventFilter(this);
}

bool ShortcutRouter::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    const auto *key = static_cast<QKeyEvent *>(event);
    // An open menu or a modal dialog keeps its keys.
    if (!widget || !mayBeShortcut(key) || QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return false;

    const KeyScene scene = scene_(widget);
    const KeyCarrier carrier = findKeyCarrier(scene, combinationOf(key));
    if (!carrier)
        return false;
    // Accepting the override keeps Qt's shortcuts from seeing the key; the
    // press that follows is ours.
    event->accept();
    if (type == QEvent::KeyPress)
        runKeyCarrier(carrier);
    return true;
}
