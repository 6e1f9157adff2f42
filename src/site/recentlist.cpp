/*
 * Keeps a list of paths in the settings, where each change reads the stored list, edits that copy
 * and writes it back whole.
 */
#include "recentlist.h"

#include "settings.h"

QStringList withRecent(QStringList list, const QString &path, int limit)
{
    // Taking `path` out first moves it instead of repeating it: b added to [a, b] gives [b, a].
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > limit)
        list.removeLast();
    return list;
}

QStringList RecentList::entries() const
{
    QStringList entries = readSetting(key_);
    // A hand-edited file may hold empty lines or too many.
    entries.removeAll(QString());
    // Done before the cut, so repeats take no places.
    entries.removeDuplicates();
    return entries.mid(0, kRecentLimit);
}

void RecentList::add(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    QStringList list = entries();
    for (const QString &path : paths)
        list = withRecent(list, path);
    writeSetting(key_, list);
}

void RecentList::remove(const QString &path)
{
    QStringList list = entries();
    if (list.removeAll(path) > 0)
        writeSetting(key_, list);
}
