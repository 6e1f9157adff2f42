/*
 * Builds the menu bar for an active document by dropping the frame entries whose group the
 * document also has, then sorting by group.
 */
#include "menumerge.h"

#include <algorithm>

QList<QAction *> mergeMenus(const QList<MenuEntry> &frame, const QList<MenuEntry> &document)
{
    QList<MenuEntry> merged;
    for (const MenuEntry &entry : frame) {
        const bool replaced = std::any_of(document.cbegin(), document.cend(),
                                          [&entry](const MenuEntry &d) { return d.group == entry.group; });
        if (!replaced)
            merged.append(entry);
    }
    merged.append(document);
    // Must be stable: entries sharing a group keep their given order, left to right.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const MenuEntry &a, const MenuEntry &b) { return a.group < b.group; });
    QList<QAction *> actions;
    for (const MenuEntry &entry : merged)
        actions.append(entry.action);
    return actions;
}
