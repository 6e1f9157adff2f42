#include "shortcutrouter.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

namespace {

bool search(QMenu *menu, QKeyCombination key, KeyCarrier &found)
{
    found.menusAbove.append(menu);
    for (QAction *action : menu->actions()) {
        if (QMenu *submenu = action->menu()) {
            if (search(submenu, key, found))
                return true;
            continue;
        }
        const QKeySequence shortcut = action->shortcut();
        if (shortcut.count() == 1 && shortcut[0] == key) {
            found.item = action;
            return true;
        }
    }
    found.menusAbove.removeLast();
    return false;
}

QKeyCombination combinationOf(const QKeyEvent *event)
{
    return QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key()));
}

} // namespace

KeyCarrier findKeyCarrier(const QList<QMenu *> &menus, QKeyCombination key)
{
    KeyCarrier found;
    for (QMenu *menu : menus) {
        if (search(menu, key, found))
            return found;
    }
    return {};
}

ShortcutRouter::ShortcutRouter(MenuChain chain, QObject *parent) : QObject(parent), chain_(std::move(chain))
{
    qApp->installEventFilter(this);
}

bool ShortcutRouter::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // An open menu or a modal dialog keeps its keys.
    if (!widget || QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return false;

    const KeyCarrier carrier = findKeyCarrier(chain_(widget), combinationOf(static_cast<QKeyEvent *>(event)));
    if (!carrier.item)
        return false;
    event->accept();
    if (type == QEvent::KeyPress) {
        for (QMenu *menu : carrier.menusAbove)
            Q_EMIT menu->aboutToShow();
        if (carrier.item->isEnabled())
            carrier.item->trigger();
    }
    return true;
}
