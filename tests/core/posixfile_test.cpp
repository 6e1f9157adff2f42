/*
 * Exercises the low-level file helpers on real files in a temporary folder: descriptor ownership,
 * reads and writes at offsets, range copies, unique names, process checks and file identities. The
 * tests mostly open files through the fixture and hand the raw descriptor to a helper, then judge
 * it by its result and, for several failures, by errno. Two tests do more when run as root: one
 * mounts a second file system to copy across, the other checks a process from a child that has
 * switched user.
 */
#include "posixfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class PosixFile : public ::testing::Test {
protected:
    FileDescriptor open(const char *name, int flags) const
    {
        // The member hides the system call of the same name, hence the leading "::". The mode 0600
        // matters only when O_CREAT makes the file.
        return FileDescriptor(::open(QFile::encodeName(dir.filePath(QString::fromUtf8(name))).constData(),
                                     flags | O_CLOEXEC, 0600));
    }
    QTemporaryDir dir;
};

// Bytes of a pattern that shows where a piece landed.
QByteArray pattern(qint64 size, quint32 seed)
{
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    for (char &byte : bytes) {
        // The same seed gives the same bytes. The top byte is taken because the low bits of such a
        // generator repeat after short periods. Seed 3 first becomes 1018897798, whose top byte is
        // 60.
        seed = seed * 1664525u + 1013904223u;
        byte = char(seed >> 24);
    }
    return bytes;
}

TEST_F(PosixFile, ADescriptorIsClosedOnceByItsLastOwner)
{
    FileDescriptor first = open("a", O_RDWR | O_CREAT);
    ASSERT_TRUE(first.isOpen());
    const int fd = first.get();
    FileDescriptor second(std::move(first));
    // Reading the moved-from object is intended: it must have given up the number, or two
    // destructors would close it.
    EXPECT_FALSE(first.isOpen());
    EXPECT_EQ(second.get(), fd);
    FileDescriptor third;
    third = std::move(second);
    EXPECT_EQ(third.get(), fd);
    EXPECT_GE(::fcntl(fd, F_GETFD), 0);
    EXPECT_TRUE(third.close());
    // F_GETFD fails once the number is closed. Nothing may be opened between the close and this
    // check, as the system could hand out the same number again.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    EXPECT_TRUE(third.close());
}

// Writes and reads at offsets, around the sizes of a page and of the copy's
// pieces; a read past the end says so with errno 0.
TEST_F(PosixFile, WritesAndReadsExactlyAtOffsets)
{
    FileDescriptor fd = open("f", O_RDWR | O_CREAT);
    // The sizes must ascend: each write then reaches the furthest yet, so nothing from an earlier
    // round lies past 7 + size, where the checks below expect the end.
    for (const qint64 size : {qint64(0), qint64(1), qint64(4095), qint64(4097), qint64(3) << 20}) {
        SCOPED_TRACE(size);
        const QByteArray bytes = pattern(size, quint32(size));
        ASSERT_TRUE(writeAll(fd.get(), bytes.constData(), size, 7));
        QByteArray back(qsizetype(size), '\0');
        EXPECT_TRUE(readExactly(fd.get(), back.data(), size, 7));
        EXPECT_TRUE(back == bytes);
        EXPECT_TRUE(readAt(fd.get(), 7, size) == bytes);
        char past[2];
        // A stale value is planted so that the 0 found afterwards must have been set by the read
        // itself.
        errno = EBADF;
        EXPECT_FALSE(readExactly(fd.get(), past, 2, 7 + size));
        EXPECT_EQ(errno, 0);
        EXPECT_TRUE(readAt(fd.get(), 7 + size, 10).isEmpty());
    }
    FileDescriptor readOnly = open("f", O_RDONLY);
    EXPECT_FALSE(writeAll(readOnly.get(), "x", 1, 0));
    EXPECT_EQ(errno, EBADF);
}

// The copy within a file system and across two (through memory), whole,
// cut short by the source's end, and stopped.
TEST_F(PosixFile, CopiesRangesAndSaysWhyItStopped)
{
    const QString other = dir.filePath(QStringLiteral("other"));
    ASSERT_TRUE(QDir().mkpath(other));
    // The mounts are tried only after the process has its own mount namespace, made private so
    // that the tmpfs does not spread to the rest of the system. If a step fails, "other" stays a
    // plain folder and both targets are still copied to.
    const bool twoFileSystems = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0
        && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
        && ::mount("tmpfs", QFile::encodeName(other).constData(), "tmpfs", 0, "size=64m") == 0;
    const QByteArray bytes = pattern((qint64(17) << 20) + 5, 3);
    FileDescriptor source = open("source", O_RDWR | O_CREAT);
    ASSERT_TRUE(writeAll(source.get(), bytes.constData(), bytes.size(), 0));
    for (const char *target : {"target", "other/target"}) {
        SCOPED_TRACE(target);
        FileDescriptor to = open(target, O_RDWR | O_CREAT | O_TRUNC);
        ASSERT_TRUE(to.isOpen());
        EXPECT_EQ(copyRange(source.get(), 5, to.get(), 3, bytes.size() - 5), CopyStatus::Copied);
        // Asks for 5 bytes more than were copied, so equality also shows that the file ends where
        // the copy did.
        EXPECT_TRUE(readAt(to.get(), 3, bytes.size()) == bytes.mid(5));
        // From offset 10 the source holds 10 bytes fewer than asked for.
        EXPECT_EQ(copyRange(source.get(), 10, to.get(), 0, bytes.size()), CopyStatus::SourceEnded);
        // The callback lets the copy go on once and stops it the second time; a count of exactly 2
        // shows it is not asked again after that.
        int asked = 0;
        EXPECT_EQ(copyRange(source.get(), 0, to.get(), 0, bytes.size(), [&] { return ++asked == 2; }), CopyStatus::Stopped);
        EXPECT_EQ(asked, 2);
        FileDescriptor readOnly = open(target, O_RDONLY);
        EXPECT_EQ(copyRange(source.get(), 0, readOnly.get(), 0, 10), CopyStatus::Failed);
        EXPECT_EQ(errno, EBADF);
    }
    // A mount point cannot be removed, so this has to come before the fixture deletes its folder.
    if (twoFileSystems)
        ::umount2(QFile::encodeName(other).constData(), MNT_DETACH);
    else
        std::printf("one file system only: the copy through memory was not tried\n");
}

TEST_F(PosixFile, CreatesUniqueNamesAndNeverOpensAnExistingFile)
{
    FileDescriptor folder(::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    QByteArray first, second;
    FileDescriptor a = createUnique(folder.get(), "pre-", ".tmp", O_RDWR, 0600, first);
    FileDescriptor b = createUnique(folder.get(), "pre-", ".tmp", O_RDWR, 0600, second);
    ASSERT_TRUE(a.isOpen() && b.isOpen());
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.startsWith("pre-") && first.endsWith(".tmp")) << first.constData();
    struct stat info {};
    ASSERT_EQ(::fstatat(folder.get(), first.constData(), &info, 0), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A folder that refuses says why at once.
    FileDescriptor file = open("plain", O_RDWR | O_CREAT);
    QByteArray name;
    EXPECT_FALSE(createUnique(file.get(), "x", "", O_RDWR, 0600, name).isOpen());
    EXPECT_EQ(errno, ENOTDIR);
}

// One rule: a process that exists is alive, whoever owns it.
TEST_F(PosixFile, AProcessIsAliveWhileItExistsWhoeverOwnsIt)
{
    EXPECT_TRUE(isProcessAlive(::getpid()));
    // To kill(), 0 means the caller's own process group and -1 every process it may signal, so
    // neither can be passed on as a process id.
    EXPECT_FALSE(isProcessAlive(0));
    EXPECT_FALSE(isProcessAlive(-1));
    // Cut down to a 32-bit pid_t, 1 << 40 would become 0.
    EXPECT_FALSE(isProcessAlive(qint64(1) << 40));
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    // Holds only after waitpid: a child that has exited but is not yet reaped still exists as a
    // zombie.
    EXPECT_FALSE(isProcessAlive(child));
    // Another user's process: signalling it is refused (EPERM), yet it runs.
    if (::geteuid() == 0) {
        const pid_t parent = ::getpid();
        const pid_t other = ::fork();
        if (other == 0) {
            // Groups and group id go first, since after setuid the process no longer has the right
            // to change them. Exit code 2 means the switch failed, 1 that the parent was wrongly
            // taken for dead.
            const bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(34567) == 0 && ::setuid(34567) == 0;
            ::_exit(!dropped ? 2 : isProcessAlive(parent) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(other, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
        EXPECT_TRUE(isProcessAlive(1));
    }
}

TEST_F(PosixFile, AnIdentityTellsAFileAndItsVersion)
{
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    EXPECT_FALSE(fileIdentity(path).exists());
    FileDescriptor fd = open("page.htm", O_RDWR | O_CREAT);
    ASSERT_TRUE(writeAll(fd.get(), "abc", 3, 0));
    const FileIdentity first = fileIdentity(path);
    EXPECT_TRUE(first.exists());
    EXPECT_EQ(first.size, 3);
    EXPECT_EQ(fileIdentity(fd.get()), first);
    // Only the modification time changes, to 1234567 s and 890 ns, or 1234567000000890 ns; the
    // size stays 3, so the size alone could not tell the two versions apart.
    struct timespec later[2] = {{0, UTIME_OMIT}, {1234567, 890}};
    ASSERT_EQ(::futimens(fd.get(), later), 0);
    const FileIdentity touched = fileIdentity(fd.get());
    EXPECT_NE(touched, first);
    EXPECT_EQ(touched.modifiedNs, qint64(1234567) * 1000000000 + 890);
    EXPECT_EQ(fileIdentity(-1).exists(), false);
}

} // namespace
