#pragma once

#include <QKeyCombination>
#include <QList>
#include <QObject>

#include <functional>

class QAction;
class QMenu;
class QWidget;

// Where a key lands: the item carrying it and the menus above that item, from
// the top.
struct KeyCarrier {
    QAction *item = nullptr;
    QList<QMenu *> menusAbove;
};

// The first item, searching the menus in order and each from top to bottom
// (into submenus), whose shortcut is `key`; enabled or not.
KeyCarrier findKeyCarrier(const QList<QMenu *> &menus, QKeyCombination key);

// Takes the keys that menus carry away from Qt's own shortcut handling, which
// gives up on a key two actions share, and from widgets that keep editing
// keys for themselves. A key goes to the first carrier in the menus the chain
// names for the focused widget; the menus above it are "opened" first (their
// aboutToShow runs) so that their items' enabled state is fresh, and a
// disabled carrier swallows the key.
class ShortcutRouter : public QObject {
    Q_OBJECT
public:
    using MenuChain = std::function<QList<QMenu *>(QWidget *focus)>;

    ShortcutRouter(MenuChain chain, QObject *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MenuChain chain_;
};
