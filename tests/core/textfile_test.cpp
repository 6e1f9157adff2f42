/*
 * Checks loading and saving of whole files on a real file system: the status, error and bytes that
 * loadFileBytes and saveFileBytes return, and what is left on disk afterwards. Tests prepare their
 * files in a temporary folder of their own, call the loader or saver, then read the result back by
 * separate means such as readBytes, stat or a directory listing. One test also carries the loaded
 * bytes through a TextBuffer and its SaveSource. Limits set on the test process itself must be put
 * back before it goes on, while memory limits are set in forked children that end with them. Cases
 * that need root, much memory or a control group are skipped where the machine lacks them.
 */
#include "testsupport.h"
#include "textbuffer.h"
#include "textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace {

// GoogleTest builds a new fixture object for each test, so no test sees files another one made,
// and names such as page.htm can be reused freely.
class TextFile : public ::testing::Test {
protected:
    QString path(const QString &name) const { return dir.filePath(name); }
    // Deletes the folder and its contents when the fixture is destroyed, so a test that takes
    // permissions away from a subfolder has to give them back first.
    QTemporaryDir dir;
};

TEST_F(TextFile, LoadsEveryByte)
{
    const QByteArray bytes = allByteValues();
    writeBytes(path("all.bin"), bytes);
    const LoadResult loaded = loadFileBytes(path("all.bin"));
    EXPECT_EQ(loaded.status, LoadStatus::Loaded);
    EXPECT_EQ(loaded.bytes, bytes);
}

// A large file is read in ranges on several threads: sizes on each side of
// where that starts, and uneven ones whose ranges end anywhere, come back
// byte for byte.
TEST_F(TextFile, LoadsLargeFilesReadInRangesByteForByte)
{
    constexpr qsizetype kThreaded = 8 * 1024 * 1024;
    // In numbers: 8388607, 8388608, 8388609, 8392701 and 25165831 bytes.
    for (const qsizetype size : {kThreaded - 1, kThreaded, kThreaded + 1, kThreaded + 4093, 3 * kThreaded + 7}) {
        QByteArray bytes(size, Qt::Uninitialized);
        // Seeding with the size gives each round other content, so bytes left over from the
        // previous large.bin could not pass for the new ones. The sequence is also the same on
        // every run, which makes a failure repeatable.
        std::uint32_t state = std::uint32_t(size);
        for (char &byte : bytes) {
            // Unsigned arithmetic wraps modulo 2^32 by definition. The low bits of such a
            // generator repeat after short periods, so the byte is taken from the top eight, and a
            // range put in the wrong place shows up as a mismatch.
            state = state * 1664525u + 1013904223u;
            byte = char(state >> 24);
        }
        writeBytes(path("large.bin"), bytes);
        const LoadResult loaded = loadFileBytes(path("large.bin"));
        EXPECT_EQ(loaded.status, LoadStatus::Loaded) << size;
        // Compared as a bool so that a failure prints the size and not the operands, which are
        // megabytes long.
        EXPECT_TRUE(loaded.bytes == bytes) << size;
    }
}

// What the system could still give the program, in bytes; 0 when unknown.
qint64 availableMemory()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return 0;
    // The line looks like "MemAvailable:   16384 kB". Dropping the 13 characters of the label,
    // trimming and cutting at the space leaves 16384, and times 1024 that gives 16777216 bytes.
    for (const QByteArray &line : meminfo.readAll().split('\n')) {
        if (line.startsWith("MemAvailable:"))
            return line.mid(13).trimmed().split(' ').front().toLongLong() * 1024;
    }
    return 0;
}

// Past 2^31 bytes a position no longer fits an int. A sparse file (its holes
// read as NUL bytes) with line breaks on both sides of byte 2^31 and a CR LF
// split across it loads, indexes its lines and gives back its very bytes.
TEST_F(TextFile, LoadsAFileAcrossTwoGibibytesExactly)
{
    constexpr qint64 k2GiB = qint64(1) << 31;
    // Twice 2 GiB plus 1 GiB makes the 5 GiB of the message. An unknown amount counts as 0 and
    // therefore skips the test too.
    if (availableMemory() < 2 * k2GiB + (qint64(1) << 30))
        GTEST_SKIP() << "needs 5 GiB of free memory";
    const struct {
        qint64 at;
        QByteArray bytes;
    } written[] = {
        {0, "<p>first\r\n"},
        {k2GiB - 7, "<br>\n\r"},
        {k2GiB - 1, "\r\nafter\r"},
        {k2GiB + 64, "<p>last"},
    };
    // The last piece starts 64 bytes past 2^31 and is 7 bytes long, so the file ends exactly with
    // it.
    const qint64 size = k2GiB + 64 + 7;
    {
        // The inner scope closes the file, which flushes its buffered writes before the load below
        // reads it.
        QFile file(path("sparse.html"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Growing the file before writing leaves everything between the pieces as holes, so the
        // test needs hardly any disk space.
        ASSERT_TRUE(file.resize(size));
        for (const auto &piece : written) {
            ASSERT_TRUE(file.seek(piece.at));
            ASSERT_EQ(file.write(piece.bytes), piece.bytes.size());
        }
    }
    LoadResult loaded = loadFileBytes(path("sparse.html"));
    ASSERT_EQ(loaded.status, LoadStatus::Loaded);
    ASSERT_EQ(qint64(loaded.bytes.size()), size);
    for (const auto &piece : written)
        EXPECT_EQ(loaded.bytes.mid(qsizetype(piece.at), piece.bytes.size()), piece.bytes) << piece.at;
    // Offset 32 lies in the hole between the lone CR at 2^31 + 6 and the last piece at 2^31 + 64.
    EXPECT_EQ(loaded.bytes.at(qsizetype(k2GiB + 32)), '\0');

    TextBuffer buffer;
    // Moved and not copied, as a second copy would take another 2 GiB.
    buffer.load(std::move(loaded.bytes));
    // Breaks: CR LF at 8, LF at 2^31 - 3, a lone CR at 2^31 - 2, CR LF
    // across 2^31 - 1 and 2^31, a lone CR at 2^31 + 6; each CR LF before a
    // line's start takes one byte from it.
    const std::vector<qsizetype> starts{0, 10 - 1, qsizetype(k2GiB - 2) - 1, qsizetype(k2GiB - 1) - 1,
                                        qsizetype(k2GiB + 1) - 2, qsizetype(k2GiB + 7) - 2};
    ASSERT_EQ(buffer.lineCount(), qsizetype(starts.size()));
    for (std::size_t line = 0; line < starts.size(); ++line)
        EXPECT_EQ(buffer.lineStart(qsizetype(line)), starts[line]) << "line " << line;
    EXPECT_EQ(buffer.size(), qsizetype(size) - 2);
    EXPECT_EQ(buffer.lineOf(qsizetype(k2GiB)), 4);
    // Inside the buffer a break is a single LF, even the one that was a lone CR in the file.
    EXPECT_EQ(buffer.bytes(starts[4], 6), "after\n");
    EXPECT_EQ(buffer.bytes(buffer.size() - 7, 7), "<p>last");
    // The file holds two CR LF, two lone CRs and one LF, so CR LF is expected although lone CRs
    // are just as many.
    EXPECT_EQ(buffer.lineBreaks(), LineBreaks::CrLf);

    // Written back, every line break becomes CR LF: three bytes more than the
    // file, in its LF and its lone CRs.
    const QByteArray head = "<p>first\r\n";
    // From "<br>" on, the four breaks take two bytes each. The 57 NUL bytes are the hole from 2^31
    // + 7 up to 2^31 + 64. That makes 17 + 57 + 7 = 81 bytes from 2^31 - 7, ending at 2^31 + 74,
    // which is size + 3.
    const QByteArray tail = QByteArray("<br>\r\n\r\n\r\nafter\r\n") + QByteArray(64 - 7, '\0') + "<p>last";
    const qint64 tailFrom = k2GiB - 7;
    const QByteArray zeros(64 * 1024, '\0');
    const SaveSource source = buffer.fileSource();
    EXPECT_EQ(source.size, size + 3);
    qint64 offset = 0;
    bool same = true;
    // Compares the output piece by piece against head, zeros and tail, so no second 2 GiB array is
    // built. The offset lives outside the callback because a piece may end anywhere, even within a
    // line break.
    ASSERT_TRUE(source.writeTo([&](const char *data, qsizetype length) {
        while (length > 0 && same) {
            qsizetype n = 1;
            if (offset < head.size()) {
                same = *data == head[qsizetype(offset)];
            } else if (offset < tailFrom) {
                // The run stops at the end of this piece, at the start of the tail or after 64
                // KiB, whichever comes first, so memcmp stays inside both arrays.
                n = qsizetype(std::min<qint64>({length, tailFrom - offset, zeros.size()}));
                same = std::memcmp(data, zeros.constData(), std::size_t(n)) == 0;
            } else {
                // The bound is tested first, so output that runs too long counts as a difference
                // and does not index past the tail.
                same = offset - tailFrom < tail.size() && *data == tail[qsizetype(offset - tailFrom)];
            }
            // These advance after a mismatch too, so offset then stands just past the differing
            // byte or run.
            data += n;
            length -= n;
            offset += n;
        }
        return same;
    }));
    EXPECT_TRUE(same) << "a difference before " << offset;
    EXPECT_EQ(offset, size + 3);
}

TEST_F(TextFile, RefusesWhatIsNotAReadableRegularFile)
{
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a loader
    // that did so would hang this test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
    writeBytes(path("locked.htm"), "x");
    // With no permission bits set, an ordinary user cannot open the file, which is where EACCES
    // comes from.
    QFile::setPermissions(path("locked.htm"), QFileDevice::Permissions());
    ASSERT_TRUE(QFile::link(path("nowhere"), path("dangling")));

    // The system's reason travels with the failure, for the message.
    const struct {
        QString path;
        LoadStatus status;
        // The errno expected with the status; 0 where the file is refused for its kind and no
        // system call failed.
        int error;
    } rows[] = {
        {path("missing.htm"), LoadStatus::Failed, ENOENT},
        {dir.path(), LoadStatus::NotRegularFile, EISDIR},
        {path("fifo"), LoadStatus::NotRegularFile, 0},
        {QStringLiteral("/dev/zero"), LoadStatus::NotRegularFile, 0},
        {QStringLiteral("/dev/urandom"), LoadStatus::NotRegularFile, 0},
        {path("locked.htm"), LoadStatus::Failed, EACCES},
        {path("dangling"), LoadStatus::Failed, ENOENT},
    };
    for (const auto &row : rows) {
        const LoadResult loaded = loadFileBytes(row.path);
        EXPECT_EQ(loaded.status, row.status) << row.path.toStdString();
        EXPECT_EQ(loaded.path, row.path);
        EXPECT_TRUE(loaded.bytes.isEmpty());
        EXPECT_EQ(loaded.error, row.error) << row.path.toStdString();
    }
}

TEST_F(TextFile, RefusesAFileLargerThanTheLimit)
{
    QFile sparse(path("huge.htm"));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    // Twice the limit, as the memory free may grow before the open.
    ASSERT_TRUE(sparse.resize(largestOpenableFile() * 2 + 1));
    sparse.close();
    const LoadResult loaded = loadFileBytes(path("huge.htm"));
    EXPECT_EQ(loaded.status, LoadStatus::TooLarge);
    EXPECT_GT(loaded.sizeLimit, 0);
    // The closed QFile still knows its name, so size() asks the file system.
    EXPECT_LT(loaded.sizeLimit, sparse.size());
}

// This process's memory controller folder, cgroup v1 or v2; empty if none.
QString memoryControlGroup()
{
    QFile groups(QStringLiteral("/proc/self/cgroup"));
    if (!groups.open(QIODevice::ReadOnly))
        return {};
    QString unified;
    for (const QByteArray &line : groups.readAll().split('\n')) {
        // A v1 line such as "5:memory:/user" gives "/sys/fs/cgroup/memory/user". It returns at
        // once and so wins over the unified "0::" line, wherever that stands in the list.
        if (const qsizetype at = line.indexOf(":memory:"); at >= 0)
            return QStringLiteral("/sys/fs/cgroup/memory") + QString::fromUtf8(line.mid(at + 8));
        if (line.startsWith("0::"))
            unified = QStringLiteral("/sys/fs/cgroup") + QString::fromUtf8(line.mid(3));
    }
    return unified;
}

// Puts the calling process under a memory limit of `bytes`; false if the
// system does not let it.
using LimitMemory = std::function<bool(qint64 bytes)>;

// Under a limit the largest file follows the room left: a file that would
// not leave the program room to run is refused, one that would is read.
TEST_F(TextFile, MemoryLimitsDecideWhatOpens)
{
    const qint64 mib = qint64(1) << 20;
    for (const auto &[name, size] : {std::pair{"large.htm", 600 * mib}, std::pair{"small.htm", 20 * mib}}) {
        QFile sparse(path(QString::fromLatin1(name)));
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        ASSERT_TRUE(sparse.resize(size));
    }
    const QString group = memoryControlGroup();
    const QString ours = group + QStringLiteral("/orvane-test-") + QString::number(::getpid());
    const bool haveGroup = !group.isEmpty() && QDir().mkdir(ours);
    const bool v1 = group.startsWith(QStringLiteral("/sys/fs/cgroup/memory"));
    const auto writeTo = [](const QString &file, const QByteArray &value) {
        QFile control(file);
        return control.open(QIODevice::WriteOnly) && control.write(value) == value.size();
    };
    const struct {
        const char *name;
        const char *skipped;  // why the row cannot run here, or null
        // For the address space this is added to what the process already uses; for the control
        // group it is the whole allowance.
        qint64 limit;
        LimitMemory apply;
    } rows[] = {
#if defined(__SANITIZE_ADDRESS__)
        {"address space", "AddressSanitizer reserves more address space than any limit leaves", 0, {}},
#else
        {"address space", nullptr, 900 * mib,
         [](qint64 bytes) {
             // Room for the process as it is, its reserve and a little more.
             QFile statm(QStringLiteral("/proc/self/statm"));
             statm.open(QIODevice::ReadOnly);
             // The first field of statm is the total program size in pages: 50000 pages of 4096
             // bytes are 204800000 bytes, and the limit becomes that plus 900 MiB.
             const qint64 used = statm.readAll().split(' ').value(0).toLongLong() * ::sysconf(_SC_PAGESIZE);
             const rlimit limit{rlim_t(used + bytes), rlim_t(used + bytes)};
             return ::setrlimit(RLIMIT_AS, &limit) == 0;
         }},
#endif
        {"control group", haveGroup ? nullptr : "no memory control group of our own can be made here", 600 * mib,
         [&](qint64 bytes) {
             // The limit is written before the process joins, so it is never in the group without
             // one. The folder carries the parent's pid, fixed before the fork, while getpid()
             // here runs in the child and moves only the child.
             return writeTo(ours + (v1 ? QStringLiteral("/memory.limit_in_bytes") : QStringLiteral("/memory.max")),
                            QByteArray::number(bytes))
                 && writeTo(ours + QStringLiteral("/cgroup.procs"), QByteArray::number(::getpid()));
         }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.skipped) {
            // GTEST_SKIP would leave the whole test and drop the remaining rows, so a skipped row
            // is just printed.
            std::printf("skipped \"%s\": %s\n", row.name, row.skipped);
            continue;
        }
        // The limits stay with the process that sets them, so each row gets a child of its own and
        // the parent keeps running without them. The child must leave through _exit: returning
        // would destroy the fixture and delete the folder the parent still uses.
        const pid_t child = ::fork();
        if (child == 0) {
            if (!row.apply(row.limit))
                ::_exit(2);
            const LoadResult large = loadFileBytes(path("large.htm"));
            const LoadResult small = loadFileBytes(path("small.htm"));
            const bool ok = large.status == LoadStatus::TooLarge && large.sizeLimit < 400 * mib
                && large.sizeLimit > 20 * mib && small.status == LoadStatus::Loaded && small.bytes.size() == 20 * mib;
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child killed by a signal, for instance for using too much memory, fails here.
        // Otherwise exit code 1 means a load gave an unexpected result and 2 that the limit could
        // not be set.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // A control group can be removed only when no process is left in it, which holds once the
    // children have been waited for.
    if (haveGroup)
        QDir().rmdir(ours);
}

TEST_F(TextFile, SaveReplacesTheFileAndKeepsItsPermissions)
{
    writeBytes(path("page.htm"), "old");
    QFile::setPermissions(path("page.htm"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    EXPECT_EQ(saveFileBytes(path("page.htm"), "new\r\n").status, SaveStatus::Written);
    EXPECT_EQ(readBytes(path("page.htm")), "new\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path("page.htm")).constData(), &info), 0);
    // The mask drops the file type bits; owner read and write plus group read make 0640.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // The listing also shows that no temporary file stays behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("page.htm")});
}

TEST_F(TextFile, SaveUnderTheLongestNameIsAtomicToo)
{
    // 251 + 4 characters make 255, the longest name common Linux file systems take, so a temporary
    // name built by adding a suffix to it would not fit.
    const QString name = QString(251, u'n') + QStringLiteral(".htm");
    writeBytes(path(name), "old");
    QFile::setPermissions(path(name), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    EXPECT_EQ(saveFileBytes(path(name), "new").status, SaveStatus::Written);
    EXPECT_EQ(readBytes(path(name)), "new");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path(name)).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // Hidden files are listed as well, so a leftover whose name starts with a dot would be
    // noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});

    // Again 255 characters, this time with no earlier file to replace.
    const QString fresh = QString(250, u'f') + QStringLiteral(".html");
    EXPECT_EQ(saveFileBytes(path(fresh), "x").status, SaveStatus::Written);
    EXPECT_EQ(readBytes(path(fresh)), "x");
}

TEST_F(TextFile, SaveThroughASymbolicLinkWritesItsTarget)
{
    writeBytes(path("target.htm"), "old");
    ASSERT_TRUE(QFile::link(path("target.htm"), path("link.htm")));
    EXPECT_EQ(saveFileBytes(path("link.htm"), "new").status, SaveStatus::Written);
    // Renaming a new file over the link's own path would turn it into a regular file, which this
    // check would catch.
    EXPECT_TRUE(QFileInfo(path("link.htm")).isSymLink());
    EXPECT_EQ(readBytes(path("target.htm")), "new");
}

TEST_F(TextFile, SaveRefusesWhatItMustNotReplace)
{
    writeBytes(path("readonly.htm"), "keep");
    // The folder stays writable, so a rename over this file would succeed. The refusal has to come
    // from the file's own permissions.
    QFile::setPermissions(path("readonly.htm"), QFileDevice::ReadOwner);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));

    // With the system's reason, for the message.
    const struct {
        QString target;
        int error;
    } rows[] = {
        {path("readonly.htm"), EACCES},
        {path("folder"), EISDIR},
        {path("no/such/folder/page.htm"), ENOENT},
        {QStringLiteral("/dev/full"), 0},
        {QStringLiteral("/dev/null"), 0},
    };
    for (const auto &[target, error] : rows) {
        const SaveResult saved = saveFileBytes(target, "text");
        EXPECT_EQ(saved.status, SaveStatus::CannotCreate) << target.toStdString();
        EXPECT_EQ(saved.path, target);
        EXPECT_EQ(saved.error, error) << target.toStdString();
    }
    EXPECT_EQ(readBytes(path("readonly.htm")), "keep");
    EXPECT_TRUE(QFileInfo(path("folder")).isDir());
}

TEST_F(TextFile, WritableFileInAReadOnlyFolderIsWrittenInPlace)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("ro")));
    writeBytes(path("ro/page.htm"), "old");
    // Without write permission on the folder no file can be created or renamed in it. The existing
    // page can still be opened and written, but other.htm has no such way and fails with EACCES.
    QFile::setPermissions(path("ro"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(saveFileBytes(path("ro/page.htm"), "new").status, SaveStatus::Written);
    const SaveResult refused = saveFileBytes(path("ro/other.htm"), "new");
    EXPECT_EQ(refused.status, SaveStatus::CannotCreate);
    EXPECT_EQ(refused.error, EACCES);
    // Given back so that the temporary folder can be emptied at the end of the test.
    QFile::setPermissions(path("ro"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(readBytes(path("ro/page.htm")), "new");
    EXPECT_FALSE(QFileInfo::exists(path("ro/other.htm")));
}

// A disk that fills up while saving: the write fails and the old file stays.
TEST_F(TextFile, FailedWriteKeepsThePreviousFile)
{
    writeBytes(path("page.htm"), "previous");
    // By default this signal ends the process when a write passes the size limit; ignored, the
    // write fails with an error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit tiny = old;
    // Only the soft limit is lowered, because an ordinary user could not raise the hard one again.
    // The 100000 bytes saved below cannot fit in 4096.
    tiny.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const SaveResult saved = saveFileBytes(path("page.htm"), QByteArray(100000, 'x'));
    // Restored right after the save, before anything else in this process writes a file.
    setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_EQ(saved.status, SaveStatus::WriteFailed);
    EXPECT_EQ(readBytes(path("page.htm")), "previous");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("page.htm")});
}

// The same on a real full file system, where this machine lets us mount one.
TEST_F(TextFile, FullDiskKeepsThePreviousFile)
{
    const QString mountPoint = path("tiny");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("tiny")));
    const QByteArray command = "mount -t tmpfs -o size=64k tmpfs '" + QFile::encodeName(mountPoint) + "' 2>/dev/null";
    // Root is tested first, so the mount command does not even run for other users.
    if (geteuid() != 0 || std::system(command.constData()) != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    // One copy of 40000 bytes fits into 64 KiB (65536 bytes), but the old and the new one
    // together, 80000 bytes, do not.
    writeBytes(mountPoint + "/page.htm", QByteArray(40000, 'p'));
    const SaveResult saved = saveFileBytes(mountPoint + "/page.htm", QByteArray(40000, 'n'));
    // Read before unmounting, since the file goes away with its file system. The unmount in turn
    // lets the fixture remove its folder.
    const QByteArray after = readBytes(mountPoint + "/page.htm");
    std::system(("umount '" + QFile::encodeName(mountPoint) + "'").constData());

    EXPECT_EQ(saved.status, SaveStatus::WriteFailed);
    EXPECT_EQ(after, QByteArray(40000, 'p'));
}

} // namespace
