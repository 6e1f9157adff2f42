#include "memoryroom.h"
#include "testsupport.h"
#include "textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr qint64 kMiB = qint64(1) << 20;

QByteArray mib(qint64 count)
{
    return QByteArray::number(count * kMiB);
}

// A control group's memory.stat as the kernel writes it: the group's own
// counters first, then (v1) the totals of the group and those below it.
QByteArray unifiedStat(qint64 inactiveFile, qint64 activeFile)
{
    return "anon 1048576\nfile " + mib(inactiveFile + activeFile) + "\nactive_anon 0\ninactive_anon 1048576\n"
        + "active_file " + mib(activeFile) + "\ninactive_file " + mib(inactiveFile) + "\nunevictable 0\n";
}

QByteArray controllerStat(qint64 inactiveFile, qint64 activeFile)
{
    // The group's own counters are small: only the totals count.
    return "cache " + mib(inactiveFile + activeFile) + "\ninactive_file 4096\nactive_file 4096\n"
        + "total_cache " + mib(inactiveFile + activeFile) + "\ntotal_inactive_file " + mib(inactiveFile)
        + "\ntotal_active_file " + mib(activeFile) + "\n";
}

using Files = std::map<QString, QByteArray>;

const QByteArray kHybridGroups = "4:memory:/box/editor\n1:cpu:/\n0::/\n";

// The room a limit leaves is the limit less what the group uses, the file
// cache it holds counted as free; a group above with a smaller room decides.
TEST(MemoryRoom, ControlGroupRoomFromTheSystemsFiles)
{
    const struct {
        const char *name;
        Files files;  // under the root folder
        qint64 room;  // -1: no limit
    } rows[] = {
        {"NoControlGroupFile", {}, -1},
        {"UnifiedWithoutLimit",
         {{"proc/self/cgroup", "0::/user.slice/editor\n"},
          {"sys/fs/cgroup/user.slice/editor/memory.max", "max\n"},
          {"sys/fs/cgroup/user.slice/editor/memory.current", mib(300)},
          {"sys/fs/cgroup/user.slice/editor/memory.stat", unifiedStat(0, 0)}},
         -1},
        {"UnifiedNoCache",
         {{"proc/self/cgroup", "0::/editor\n"},
          {"sys/fs/cgroup/editor/memory.max", mib(1000)},
          {"sys/fs/cgroup/editor/memory.current", mib(900)},
          {"sys/fs/cgroup/editor/memory.stat", unifiedStat(0, 0)}},
         100 * kMiB},
        {"UnifiedFilledByCache",
         {{"proc/self/cgroup", "0::/editor\n"},
          {"sys/fs/cgroup/editor/memory.max", mib(1000)},
          {"sys/fs/cgroup/editor/memory.current", mib(990)},
          {"sys/fs/cgroup/editor/memory.stat", unifiedStat(600, 300)}},
         910 * kMiB},
        {"UnifiedWithoutStat",
         {{"proc/self/cgroup", "0::/editor\n"},
          {"sys/fs/cgroup/editor/memory.max", mib(1000)},
          {"sys/fs/cgroup/editor/memory.current", mib(990)}},
         10 * kMiB},
        {"UnifiedLimitOfTheGroupAbove",
         {{"proc/self/cgroup", "0::/box/editor\n"},
          {"sys/fs/cgroup/box/memory.max", mib(500)},
          {"sys/fs/cgroup/box/memory.current", mib(450)},
          {"sys/fs/cgroup/box/memory.stat", unifiedStat(100, 0)},
          {"sys/fs/cgroup/box/editor/memory.max", "max\n"},
          {"sys/fs/cgroup/box/editor/memory.current", mib(200)},
          {"sys/fs/cgroup/box/editor/memory.stat", unifiedStat(50, 0)}},
         150 * kMiB},
        {"UnifiedOwnLimitSmallerThanTheOneAbove",
         {{"proc/self/cgroup", "0::/box/editor\n"},
          {"sys/fs/cgroup/box/memory.max", mib(4000)},
          {"sys/fs/cgroup/box/memory.current", mib(450)},
          {"sys/fs/cgroup/box/editor/memory.max", mib(300)},
          {"sys/fs/cgroup/box/editor/memory.current", mib(200)},
          {"sys/fs/cgroup/box/editor/memory.stat", unifiedStat(20, 30)}},
         150 * kMiB},
        // In a container the group's namespace shows it as the root.
        {"UnifiedNamespaceRoot",
         {{"proc/self/cgroup", "0::/\n"},
          {"sys/fs/cgroup/memory.max", mib(2048)},
          {"sys/fs/cgroup/memory.current", mib(2000)},
          {"sys/fs/cgroup/memory.stat", unifiedStat(1500, 400)}},
         1948 * kMiB},
        {"UnifiedOverItsLimit",
         {{"proc/self/cgroup", "0::/editor\n"},
          {"sys/fs/cgroup/editor/memory.max", mib(100)},
          {"sys/fs/cgroup/editor/memory.current", mib(150)},
          {"sys/fs/cgroup/editor/memory.stat", unifiedStat(0, 0)}},
         0},
        {"MemoryControllerWithoutLimit",
         {{"proc/self/cgroup", kHybridGroups},
          {"sys/fs/cgroup/memory/box/editor/memory.limit_in_bytes", "9223372036854771712\n"},
          {"sys/fs/cgroup/memory/box/editor/memory.usage_in_bytes", mib(163)},
          {"sys/fs/cgroup/memory/box/editor/memory.stat", controllerStat(80, 60)}},
         9223372036854771712 - 23 * kMiB},
        {"MemoryControllerFilledByCache",
         {{"proc/self/cgroup", kHybridGroups},
          {"sys/fs/cgroup/memory/box/editor/memory.limit_in_bytes", mib(1000)},
          {"sys/fs/cgroup/memory/box/editor/memory.usage_in_bytes", mib(800)},
          {"sys/fs/cgroup/memory/box/editor/memory.stat", controllerStat(200, 100)}},
         500 * kMiB},
        {"MemoryControllerLimitOfTheGroupAbove",
         {{"proc/self/cgroup", kHybridGroups},
          {"sys/fs/cgroup/memory/box/memory.limit_in_bytes", mib(600)},
          {"sys/fs/cgroup/memory/box/memory.usage_in_bytes", mib(580)},
          {"sys/fs/cgroup/memory/box/memory.stat", controllerStat(10, 10)},
          {"sys/fs/cgroup/memory/box/editor/memory.limit_in_bytes", mib(1000)},
          {"sys/fs/cgroup/memory/box/editor/memory.usage_in_bytes", mib(500)},
          {"sys/fs/cgroup/memory/box/editor/memory.stat", controllerStat(0, 0)}},
         40 * kMiB},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir root;
        for (const auto &[file, bytes] : row.files) {
            const QString path = root.filePath(file);
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
            writeBytes(path, bytes);
        }
        EXPECT_EQ(controlGroupRoom(root.path()), row.room);
    }
}

// Under a real address-space limit, a little above what the process uses
// now: a small page always opens, a file of the size the editor says it can
// take does open, and one as large as the whole head room is refused. A load
// from 8 MiB on runs on threads that map much of their own, which only a
// larger head room leaves room for.
TEST(MemoryRoom, AddressSpaceLimitLeavesRoomForWhatFits)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit leaves";
#endif
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small.htm"));
    writeBytes(small, QByteArray(1024, 'x'));
    const QString fitting = dir.filePath(QStringLiteral("fitting.htm"));
    const QString huge = dir.filePath(QStringLiteral("huge.htm"));
    const struct {
        qint64 headRoom;  // MiB above the process's size
        qint64 atLeast;   // MiB the editor must be able to take
    } rows[] = {{128, 4}, {300, 4}, {700, 48}, {1200, 400}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.headRoom);
        const pid_t child = ::fork();
        if (child == 0) {
            QFile statm(QStringLiteral("/proc/self/statm"));
            if (!statm.open(QIODevice::ReadOnly))
                ::_exit(2);
            const qint64 used = statm.readAll().split(' ').value(0).toLongLong() * ::sysconf(_SC_PAGESIZE);
            const rlimit limit{rlim_t(used + row.headRoom * kMiB), rlim_t(used + row.headRoom * kMiB)};
            if (::setrlimit(RLIMIT_AS, &limit) != 0)
                ::_exit(2);
            const LoadResult page = loadFileBytes(small);
            if (page.status != LoadStatus::Loaded || page.bytes.size() != 1024) {
                std::fprintf(stderr, "1 KiB page: status %d, limit %lld\n", int(page.status),
                             static_cast<long long>(page.sizeLimit));
                ::_exit(3);
            }
            const qint64 largest = largestOpenableFile();
            if (largest < row.atLeast * kMiB) {
                std::fprintf(stderr, "largest openable %lld MiB\n", static_cast<long long>(largest / kMiB));
                ::_exit(4);
            }
            // A few MiB below it, for what the calls in between map.
            const qint64 size = largest - 4 * kMiB;
            QFile file(fitting);
            if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
                ::_exit(2);
            file.close();
            LoadResult loaded = loadFileBytes(fitting);
            if (loaded.status != LoadStatus::Loaded || loaded.bytes.size() != size) {
                std::fprintf(stderr, "file of %lld MiB: status %d\n", static_cast<long long>(size / kMiB),
                             int(loaded.status));
                ::_exit(5);
            }
            loaded = {};
            if (!file.open(QIODevice::WriteOnly) || !file.resize(row.headRoom * kMiB))
                ::_exit(2);
            file.close();
            QFile::rename(fitting, huge);
            ::_exit(loadFileBytes(huge).status == LoadStatus::TooLarge ? 0 : 6);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        QFile::remove(huge);
    }
}

} // namespace
