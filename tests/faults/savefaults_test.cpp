// Saving under faults the file system rarely shows on demand: a single
// system call failing, another user's files, hard links, extended attributes,
// kills in the middle of a write. The calls are failed by this program's own
// definitions of them, which the save code links against; each passes through
// to the C library unless a test arms it for files under its folder.
#include "smallfilesystem.h"
#include "testsupport.h"
#include "textfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

struct ArmedFault {
    std::string call;
    int nth = 1;  // the nth matching call fails
    int error = EIO;
    bool andAfter = false;  // and every one after it
};

std::string gWatched;  // calls on files under this folder are counted and logged
std::optional<ArmedFault> gFault;
std::vector<std::string> gLog;  // "<call> <file name>", in order

std::string fdPath(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    return length > 0 ? std::string(target, std::size_t(length)) : std::string();
}

// True when this call must fail; logs the watched ones.
bool shouldFail(const char *call, const std::string &path)
{
    if (gWatched.empty() || path.compare(0, gWatched.size(), gWatched) != 0)
        return false;
    const std::string name = path.size() > gWatched.size() ? path.substr(gWatched.size() + 1) : std::string(".");
    gLog.push_back(std::string(call) + ' ' + name);
    if (!gFault || gFault->call != call || --gFault->nth > 0)
        return false;
    errno = gFault->error;
    if (!gFault->andAfter)
        gFault.reset();
    return true;
}

template <typename Function>
Function real(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

ssize_t pwrite(int fd, const void *data, size_t size, off_t offset)
{
    static const auto next = real<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    if (!gWatched.empty() && shouldFail("pwrite", fdPath(fd)))
        return -1;
    return next(fd, data, size, offset);
}

int fdatasync(int fd)
{
    static const auto next = real<int (*)(int)>("fdatasync");
    if (!gWatched.empty() && shouldFail("fdatasync", fdPath(fd)))
        return -1;
    return next(fd);
}

int fsync(int fd)
{
    static const auto next = real<int (*)(int)>("fsync");
    if (!gWatched.empty() && shouldFail("fsync", fdPath(fd)))
        return -1;
    return next(fd);
}

int ftruncate(int fd, off_t length)
{
    static const auto next = real<int (*)(int, off_t)>("ftruncate");
    if (!gWatched.empty() && shouldFail("ftruncate", fdPath(fd)))
        return -1;
    return next(fd, length);
}

// A failed close has still closed the descriptor, as the system's does.
int close(int fd)
{
    static const auto next = real<int (*)(int)>("close");
    const bool fail = !gWatched.empty() && shouldFail("close", fdPath(fd));
    const int result = next(fd);
    if (fail) {
        errno = EIO;
        return -1;
    }
    return result;
}

int renameat(int fromFolder, const char *from, int toFolder, const char *to)
{
    static const auto next = real<int (*)(int, const char *, int, const char *)>("renameat");
    if (!gWatched.empty() && shouldFail("renameat", fdPath(toFolder) + '/' + to))
        return -1;
    return next(fromFolder, from, toFolder, to);
}

} // extern "C"

namespace {

bool gPrivateMounts = false;

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

struct stat statOf(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::stat(native(path).constData(), &info), 0) << path.toStdString();
    return info;
}

// A page of `bytes` bytes, different for each `mark`.
QByteArray page(qsizetype bytes, char mark)
{
    QByteArray text;
    text.reserve(bytes);
    while (text.size() < bytes)
        text += QByteArray("<p>") + mark + " the quick brown fox jumps over the lazy dog.</p>\r\n";
    text.truncate(bytes);
    return text;
}

class SaveFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("XDG_STATE_HOME", native(state.path()));
    }
    void TearDown() override
    {
        disarm();
        qunsetenv("XDG_STATE_HOME");
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    void watch(const QString &folder)
    {
        gWatched = native(QDir(folder).canonicalPath()).toStdString();
        gLog.clear();
    }
    void arm(const ArmedFault &fault) { gFault = fault; }
    static void disarm()
    {
        gWatched.clear();
        gFault.reset();
    }
    QStringList filesIn(const QString &folder) const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    // The copies of old bytes kept while a file is rewritten in place.
    QStringList backups() const { return filesIn(recoveryFolderPath()); }

    QTemporaryDir dir;
    QTemporaryDir state;
};

// Every call of a save that can fail fails the save, whichever way the file
// is written: the old file is then as it was, and nothing is left behind.
TEST_F(SaveFaults, AnyFailedCallFailsTheSaveAndKeepsTheOldFile)
{
    const struct {
        const char *name;
        ArmedFault fault;
        bool inPlace;
    } rows[] = {
        {"write of the new file", {"pwrite", 1, ENOSPC}, false},
        {"second write of the new file", {"pwrite", 2, EIO}, false},
        {"sync of the new file", {"fdatasync", 1, EIO}, false},
        {"close of the new file", {"close", 1, EIO}, false},
        {"rename", {"renameat", 1, EXDEV}, false},
        // In place the four pieces past the old end are written first, then
        // the three over the old bytes.
        {"in place: the part past the old end", {"pwrite", 1, ENOSPC}, true},
        {"in place: the part past the old end, later", {"pwrite", 3, EFBIG}, true},
        {"in place: over the old bytes", {"pwrite", 5, EIO}, true},
        {"in place: over the old bytes, later", {"pwrite", 7, EIO}, true},
        {"in place: the sync", {"fdatasync", 1, EIO}, true},
        {"in place: the close", {"close", 2, EIO}, true},
    };
    // Bigger than the save's pieces, so a write of it takes several calls.
    const QByteArray old = page(300 * 1024, 'o');
    const QByteArray fresh = page(700 * 1024, 'n');
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString file = path(QStringLiteral("page.htm"));
        writeBytes(file, old);
        // A second name makes a new file unable to stand in for the old one.
        const QString link = path(QStringLiteral("link.htm"));
        if (row.inPlace) {
            ASSERT_EQ(::link(native(file).constData(), native(link).constData()), 0);
        }
        const ino_t inode = statOf(file).st_ino;

        watch(dir.path());
        arm(row.fault);
        const SaveResult saved = saveFile(file, {fresh.size(), [&](const ByteSink &sink) {
                                                    for (qsizetype at = 0; at < fresh.size(); at += 100 * 1024) {
                                                        if (!sink(fresh.constData() + at, std::min<qsizetype>(100 * 1024, fresh.size() - at)))
                                                            return false;
                                                    }
                                                    return true;
                                                }});
        const bool fired = !gFault.has_value();
        disarm();

        EXPECT_TRUE(fired) << "the armed call never came";
        EXPECT_EQ(saved.status, SaveStatus::WriteFailed);
        EXPECT_EQ(saved.error, row.fault.error) << std::strerror(saved.error);
        EXPECT_EQ(readBytes(file), old);
        EXPECT_EQ(statOf(file).st_ino, inode);
        EXPECT_EQ(filesIn(dir.path()), row.inPlace ? QStringList({QStringLiteral("link.htm"), QStringLiteral("page.htm")})
                                                   : QStringList{QStringLiteral("page.htm")});
        EXPECT_TRUE(backups().isEmpty()) << backups().join(u' ').toStdString();
        QFile::remove(file);
        QFile::remove(link);
    }
}

// After "saved" the new name is durable too: the folder is synced after the
// rename, and the file's bytes before it.
TEST_F(SaveFaults, TheFolderIsSyncedAfterTheRename)
{
    writeBytes(path("page.htm"), "old");
    watch(dir.path());
    ASSERT_EQ(saveFileBytes(path("page.htm"), "new").status, SaveStatus::Written);
    std::vector<std::string> steps;
    for (const std::string &entry : gLog) {
        const std::string call = entry.substr(0, entry.find(' '));
        const std::string file = entry.substr(entry.find(' ') + 1);
        if (call == "fdatasync" || call == "renameat" || call == "fsync")
            steps.push_back(call + (file == "." ? " folder" : ""));
    }
    disarm();
    EXPECT_EQ(steps, (std::vector<std::string>{"fdatasync", "renameat", "fsync folder"}));

    // A folder that cannot be synced is a save not known to be durable.
    watch(dir.path());
    arm({"fsync", 1, EIO});
    EXPECT_EQ(saveFileBytes(path("page.htm"), "newer").status, SaveStatus::WriteFailed);
    disarm();
}

// Root saving another user's file gives the new file the old one's owner,
// group, mode, extended attributes and ACL; hard links stay one file.
TEST_F(SaveFaults, RootKeepsOwnerGroupAttributesAndLinks)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    constexpr uid_t owner = 12345;
    constexpr gid_t group = 12346;
    const QString file = path(QStringLiteral("theirs.htm"));
    writeBytes(file, "their old page");
    ASSERT_EQ(::chown(native(file).constData(), owner, group), 0);
    // Others may write: this test's root has no right to write past modes.
    ASSERT_EQ(::chmod(native(file).constData(), 0646), 0);
    const bool tagged = ::setxattr(native(file).constData(), "user.orvane.tag", "blue", 4, 0) == 0;
    // An access ACL granting user 4242 read: version 2, then tag, permissions
    // and id for the owner, the named user, the group, the mask and others.
    const struct {
        quint16 tag, perm;
        quint32 id;
    } entries[] = {{0x01, 6, 0xffffffff}, {0x02, 4, 4242}, {0x04, 4, 0xffffffff}, {0x10, 4, 0xffffffff}, {0x20, 6, 0xffffffff}};
    QByteArray acl(4, '\0');
    acl[0] = 2;
    acl.append(reinterpret_cast<const char *>(entries), sizeof entries);
    const bool hasAcl = ::setxattr(native(file).constData(), "system.posix_acl_access", acl.constData(), std::size_t(acl.size()), 0) == 0;

    ASSERT_EQ(saveFileBytes(file, "our new page").status, SaveStatus::Written);
    EXPECT_EQ(readBytes(file), "our new page");
    const struct stat after = statOf(file);
    EXPECT_EQ(after.st_uid, owner);
    EXPECT_EQ(after.st_gid, group);
    EXPECT_EQ(after.st_mode & 07777, 0646u);
    char value[256];
    if (tagged) {
        const ssize_t length = ::getxattr(native(file).constData(), "user.orvane.tag", value, sizeof value);
        EXPECT_EQ(QByteArray(value, int(std::max<ssize_t>(length, 0))), "blue");
    }
    if (hasAcl) {
        const ssize_t length = ::getxattr(native(file).constData(), "system.posix_acl_access", value, sizeof value);
        EXPECT_EQ(QByteArray(value, int(std::max<ssize_t>(length, 0))), acl);
    }
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("theirs.htm")});

    // Two names for one file: both see the save, and it stays one file.
    const QString second = path(QStringLiteral("second-name.htm"));
    ASSERT_EQ(::link(native(file).constData(), native(second).constData()), 0);
    const ino_t inode = statOf(file).st_ino;
    ASSERT_EQ(saveFileBytes(second, "through the second name").status, SaveStatus::Written);
    EXPECT_EQ(readBytes(file), "through the second name");
    EXPECT_EQ(statOf(file).st_ino, inode);
    EXPECT_EQ(statOf(second).st_nlink, 2u);
    EXPECT_EQ(statOf(file).st_uid, owner);
    EXPECT_TRUE(backups().isEmpty());
    std::system(("chown -R 0:0 '" + native(dir.path()) + "'").constData());
}

// Runs `save` as user `uid` in a child process; its exit status.
int runAs(uid_t uid, const QString &stateFolder, const std::function<bool()> &save)
{
    const pid_t child = ::fork();
    if (child == 0) {
        qputenv("XDG_STATE_HOME", native(stateFolder));
        const bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0;
        ::_exit(!dropped ? 2 : save() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A user may write another user's file without being able to make a new file
// theirs: the file is rewritten in place, in a sticky folder like /tmp too,
// where the rename would be refused.
TEST_F(SaveFaults, AnotherUsersWritableFileIsSavedInPlace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as two users";
    constexpr uid_t owner = 23456;
    constexpr uid_t saver = 23457;
    ASSERT_EQ(::chmod(native(dir.path()).constData(), 0755), 0);
    const QString saverState = path(QStringLiteral("saver-state"));
    ASSERT_TRUE(QDir().mkpath(saverState));
    ASSERT_EQ(::chown(native(saverState).constData(), saver, saver), 0);
    for (const mode_t folderMode : {mode_t(0777), mode_t(01777)}) {
        SCOPED_TRACE(folderMode);
        const QString folder = path(QString::number(folderMode, 8));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(native(folder).constData(), folderMode), 0);
        const QString file = folder + QStringLiteral("/shared.htm");
        writeBytes(file, page(20000, 'o'));
        ASSERT_EQ(::chown(native(file).constData(), owner, owner), 0);
        ASSERT_EQ(::chmod(native(file).constData(), 0666), 0);
        const ino_t inode = statOf(file).st_ino;

        const QByteArray fresh = page(5000, 'n');
        EXPECT_EQ(runAs(saver, saverState, [&] { return saveFileBytes(file, fresh).status == SaveStatus::Written; }), 0);
        EXPECT_EQ(readBytes(file), fresh);
        EXPECT_EQ(statOf(file).st_uid, owner);
        EXPECT_EQ(statOf(file).st_ino, inode);
        EXPECT_EQ(filesIn(folder), QStringList{QStringLiteral("shared.htm")});
        EXPECT_TRUE(filesIn(saverState + QStringLiteral("/orvane-html/recovery")).isEmpty());
    }
    // Back to this test's user, who may then remove it all.
    std::system(("chown -R 0:0 '" + native(dir.path()) + "'").constData());
}

// In place on a full disk: a longer text fails before any old byte changes,
// a shorter one needs no room and is saved.
TEST_F(SaveFaults, InPlaceOnAFullDiskChangesNothingOrSavesWhole)
{
    const QString small = path(QStringLiteral("small"));
    const SmallFileSystem fileSystem(small, "2m", gPrivateMounts);
    if (!fileSystem.mounted())
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    const QString file = small + QStringLiteral("/page.htm");
    const QByteArray old = page(704000, 'o');
    writeBytes(file, old);
    ASSERT_EQ(::link(native(file).constData(), native(small + QStringLiteral("/link.htm")).constData()), 0);
    fileSystem.fill();

    // 704000 bytes fill 172 pages of 4 KiB: one byte past them needs a block.
    for (const qsizetype size : {qsizetype(172 * 4096 + 1), qsizetype(741376), qsizetype(2 * 1024 * 1024)}) {
        SCOPED_TRACE(size);
        const SaveResult saved = saveFileBytes(file, page(size, 'n'));
        EXPECT_EQ(saved.status, SaveStatus::WriteFailed);
        EXPECT_EQ(saved.error, ENOSPC) << std::strerror(saved.error);
        EXPECT_EQ(readBytes(file), old);
    }
    const QByteArray shorter = page(500000, 'n');
    EXPECT_EQ(saveFileBytes(file, shorter).status, SaveStatus::Written);
    EXPECT_EQ(readBytes(file), shorter);
    EXPECT_TRUE(backups().isEmpty());
}

// A save in place killed at any moment leaves either the old or the new
// bytes once the next start has repaired what it finds.
TEST_F(SaveFaults, InPlaceSaveKilledAnywhereIsRepairedToOldOrNew)
{
    const QString file = path(QStringLiteral("page.htm"));
    const QString link = path(QStringLiteral("link.htm"));
    const QByteArray old = page(6 * 1024 * 1024, 'o');
    const QByteArray fresh = page(7 * 1024 * 1024, 'n');
    std::mt19937 random(20261218);
    int sawOld = 0, sawNew = 0, repaired = 0;
    for (int round = 0; round < 24; ++round) {
        writeBytes(file, old);
        QFile::remove(link);
        ASSERT_EQ(::link(native(file).constData(), native(link).constData()), 0);
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(saveFileBytes(file, fresh).status == SaveStatus::Written ? 0 : 1);
        ::usleep(useconds_t(std::uniform_int_distribution<int>(0, 60000)(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);

        repaired += int(repairInterruptedSaves().size());
        const QByteArray now = readBytes(file);
        ASSERT_TRUE(now == old || now == fresh) << "round " << round << ": " << now.size() << " bytes, neither old nor new";
        (now == old ? sawOld : sawNew) += 1;
        EXPECT_TRUE(backups().isEmpty());
    }
    std::printf("kills: %d old, %d new, %d repaired\n", sawOld, sawNew, repaired);
}

// A copy left by a program still running is its own, not a cut-short save.
TEST_F(SaveFaults, RepairLeavesTheSavesOfARunningProgramAlone)
{
    const QString file = path(QStringLiteral("page.htm"));
    writeBytes(file, "old");
    ASSERT_EQ(::link(native(file).constData(), native(path(QStringLiteral("link.htm"))).constData()), 0);
    watch(dir.path());
    const pid_t child = ::fork();
    if (child == 0) {
        // The save fails once the file is half written, and so does putting
        // the old bytes back: the copy stays, as after a kill.
        arm({"fdatasync", 1, EIO, true});
        saveFileBytes(file, "new and longer");
        ::raise(SIGSTOP);
        ::_exit(0);
    }
    disarm();
    int status = 0;
    ::waitpid(child, &status, WUNTRACED);
    ASSERT_TRUE(WIFSTOPPED(status));
    EXPECT_TRUE(repairInterruptedSaves().isEmpty());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(repairInterruptedSaves(), QStringList{file});
    EXPECT_EQ(readBytes(file), "old");
    EXPECT_TRUE(backups().isEmpty());
}

} // namespace

int main(int argc, char **argv)
{
    // Small file systems mounted here vanish with the process, even if it dies.
    gPrivateMounts = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    dropPermissionOverrides();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
