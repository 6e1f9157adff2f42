#pragma once

#include <QString>

// The largest file the editor takes in now: what opening it would still leave
// room for in the memory actually available, under the process's address
// space limit and its control group's limit. The text store needs about 1.2
// times a file's size; a bigger file is refused with a clear error rather
// than exhausting the machine and losing the other windows' text.
qint64 largestOpenableFile();

// What the memory control groups of this process may still take, read from
// the system's files under `root` ("/" for the running system: its
// proc/self/cgroup and sys/fs/cgroup): the least, over the group and the
// groups above it, of a limit less what that group uses, its file cache
// counted as free since the kernel reclaims it on demand; -1 when no group
// sets a limit. Cgroup v2 and the v1 memory controller.
qint64 controlGroupRoom(const QString &root = QStringLiteral("/"));
