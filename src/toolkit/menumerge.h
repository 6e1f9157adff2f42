#pragma once

#include <QList>

class QAction;

// A top-level entry of a menu bar and its merge group.
struct MenuEntry {
    QAction *action = nullptr;
    int group = 0;
};

// The bar while a document is active: each document entry replaces every
// frame entry of its group; the rest stand in group order, the frame's before
// the document's within one group.
QList<QAction *> mergeMenus(const QList<MenuEntry> &frame, const QList<MenuEntry> &document);
