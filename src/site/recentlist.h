#pragma once

#include <QString>
#include <QStringList>

// How many entries a recent list keeps.
inline constexpr int kRecentLimit = 10;

// `list` with `path` in front, once, cut to `limit` entries: the newest first.
QStringList withRecent(QStringList list, const QString &path, int limit = kRecentLimit);

// A list of recently used paths kept in the settings file under its key, read
// afresh each time so that two running programs share it.
class RecentList {
public:
    explicit RecentList(QString key) : key_(std::move(key)) {}

    QStringList entries() const;
    // Each of `paths` in turn, the last ending first.
    void add(const QStringList &paths);
    void remove(const QString &path);

private:
    QString key_;
};
