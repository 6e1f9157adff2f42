#include "memoryroom.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr qint64 kMiB = qint64(1) << 20;

// The first number after `key` in a small file of the system, or -1.
qint64 readNumber(const QByteArray &file, const char *key)
{
    std::FILE *stream = std::fopen(file.constData(), "re");
    if (!stream)
        return -1;
    qint64 value = -1;
    char line[256];
    const std::size_t keyLength = std::strlen(key);
    while (std::fgets(line, sizeof line, stream)) {
        if (std::strncmp(line, key, keyLength) == 0) {
            value = std::strtoll(line + keyLength, nullptr, 10);
            break;
        }
    }
    std::fclose(stream);
    return value;
}

// The names of one kind of group's files.
struct GroupFiles {
    const char *limit;
    const char *usage;
    // Keys of memory.stat counting the file cache of the group and those
    // below it, which its usage includes.
    const char *inactiveFile;
    const char *activeFile;
};

constexpr GroupFiles kUnified {"/memory.max", "/memory.current", "inactive_file ", "active_file "};
constexpr GroupFiles kMemoryController {"/memory.limit_in_bytes", "/memory.usage_in_bytes", "total_inactive_file ",
                                        "total_active_file "};

// What the group in `folder` may still take, or -1 when it sets no limit.
qint64 roomIn(const QByteArray &folder, const GroupFiles &files)
{
    const qint64 limit = readNumber(folder + files.limit, "");
    const qint64 used = readNumber(folder + files.usage, "");
    // "max" reads as no number.
    if (limit <= 0 || used < 0)
        return -1;
    const QByteArray stat = folder + "/memory.stat";
    const qint64 cache = std::max<qint64>(0, readNumber(stat, files.inactiveFile))
        + std::max<qint64>(0, readNumber(stat, files.activeFile));
    // A group over its limit has no room, which is not the same as no limit.
    return std::max<qint64>(0, limit - std::max<qint64>(0, used - cache));
}

// The least room of the group at `group` under `mount` and of every group
// above it, each of whose limits holds for this process too.
qint64 roomUp(const QByteArray &mount, QByteArray group, const GroupFiles &files)
{
    qint64 least = -1;
    for (;;) {
        if (const qint64 room = roomIn(mount + group, files); room >= 0)
            least = least < 0 ? room : std::min(least, room);
        const qsizetype slash = group.lastIndexOf('/');
        if (slash < 0 || group.isEmpty())
            return least;
        group.truncate(slash);
    }
}

} // namespace

qint64 controlGroupRoom(const QString &root)
{
    const QByteArray base = QFile::encodeName(root == QLatin1String("/") ? QString() : root);
    std::FILE *stream = std::fopen((base + "/proc/self/cgroup").constData(), "re");
    if (!stream)
        return -1;
    char line[4096];
    QByteArray unified, memory;
    bool haveUnified = false, haveMemory = false;
    while (std::fgets(line, sizeof line, stream)) {
        const QByteArray entry = QByteArray(line).trimmed();
        if (entry.startsWith("0::")) {
            unified = entry.mid(3);
            haveUnified = true;
        } else if (const qsizetype at = entry.indexOf(":memory:"); at >= 0) {
            memory = entry.mid(at + 8);
            haveMemory = true;
        }
    }
    std::fclose(stream);
    // Folders are named without their trailing slash: "/" is the mount itself.
    const auto trimmed = [](QByteArray group) { return group == "/" ? QByteArray() : group; };
    if (haveMemory)
        return roomUp(base + "/sys/fs/cgroup/memory", trimmed(memory), kMemoryController);
    if (haveUnified)
        return roomUp(base + "/sys/fs/cgroup", trimmed(unified), kUnified);
    return -1;
}

qint64 largestOpenableFile()
{
    // Memory kept for the program itself: its threads, painting and the
    // other windows.
    constexpr qint64 kMemoryReserve = 128 * kMiB;
    // The text store needs about 1.2 times the file; a little more for safety.
    const auto largestIn = [](qint64 room) { return room / 5 * 4; };

    qint64 largest = std::numeric_limits<qint64>::max();
    if (const qint64 available = readNumber("/proc/meminfo", "MemAvailable:"); available >= 0)
        largest = std::min(largest, largestIn(available * 1024 - kMemoryReserve));
    if (const qint64 group = controlGroupRoom(); group >= 0)
        largest = std::min(largest, largestIn(group - kMemoryReserve));
    rlimit space {};
    if (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) {
        // What the program has mapped so far (its arenas and stacks too) is
        // in its size already; what it still maps depends on the load. Any
        // page's first edit starts the journal's thread, with a stack and an
        // allocator arena of its own.
        constexpr qint64 kAddressSpaceReserve = 96 * kMiB;
        // A file from 8 MiB on is read, folded and indexed on several
        // threads, each mapping a stack and an arena, and so is its save:
        // opening, editing and saving a 20 MB page mapped about 580 MB
        // beyond the program's size before it and the page's own bytes.
        constexpr qint64 kThreadedLoad = 8 * kMiB;
        constexpr qint64 kThreadedLoadReserve = 512 * kMiB;
        const qint64 pages = readNumber("/proc/self/statm", "");
        const qint64 used = pages < 0 ? 0 : pages * ::sysconf(_SC_PAGESIZE);
        const qint64 room = qint64(space.rlim_cur) - used - kAddressSpaceReserve;
        const qint64 threaded = largestIn(room - kThreadedLoadReserve);
        largest = std::min(largest, threaded >= kThreadedLoad ? threaded : std::min(kThreadedLoad - 1, largestIn(room)));
    }
    return std::max<qint64>(0, largest);
}
