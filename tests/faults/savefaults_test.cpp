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
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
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
    int error = EIO;  // negative: the process gets that signal instead, as if killed there
    bool andAfter = false;  // and every one after it
};

std::string gWatched;  // calls on files under this folder are counted and logged
std::optional<ArmedFault> gFault;
std::vector<std::string> gLog;  // "<call> <file name>", in order
bool gRefuseUnnamed = false;    // the file system "cannot" make O_TMPFILE files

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
    if (gFault->error < 0) {
        const int signal = -gFault->error;
        gFault.reset();
        ::raise(signal);
        return false;
    }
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

int openat(int folder, const char *name, int flags, ...)
{
    static const auto next = real<int (*)(int, const char *, int, ...)>("openat");
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    if (gRefuseUnnamed && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return next(folder, name, flags, mode);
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


// Hands out `bytes` in pieces of 100 KiB, as the editor's text does.
SaveSource inPieces(const QByteArray &bytes)
{
    return {bytes.size(), [&bytes](const ByteSink &sink) {
                for (qsizetype at = 0; at < bytes.size(); at += 100 * 1024) {
                    if (!sink(bytes.constData() + at, std::min<qsizetype>(100 * 1024, bytes.size() - at)))
                        return false;
                }
                return true;
            }};
}

class CutShortSaves : public SaveFaults {
protected:
    // A save of `fresh` over `file` in a child process, killed when `when`
    // comes; the child is gone on return.
    void killedSave(const QString &file, const QByteArray &fresh, const ArmedFault &when)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            watch(dir.path());
            arm(when);
            saveFile(file, inPieces(fresh));
            ::_exit(3);  // not killed: the test's own mistake
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not killed";
    }
    // The recovery folder's files of one kind.
    QStringList recoveryFiles(const QString &pattern) const
    {
        return QDir(recoveryFolderPath()).entryList({pattern}, QDir::Files | QDir::Hidden);
    }
    // A page rewritten in place (it has a second name), then a save of it
    // killed in the middle.
    void tornPage(const QString &file, const ArmedFault &when)
    {
        writeBytes(file, old);
        const QString link = QFileInfo(file).absolutePath() + QStringLiteral("/link.htm");
        QFile::remove(link);
        ASSERT_EQ(::link(native(file).constData(), native(link).constData()), 0);
        killedSave(file, fresh, when);
        ASSERT_EQ(recoveryFiles(QStringLiteral("save-*")).size(), 1);
        const QByteArray torn = readBytes(file);
        ASSERT_NE(torn, old);
        ASSERT_NE(torn, fresh);
    }

    // Four pieces past the old end, then three over the old bytes.
    const QByteArray old = page(300 * 1024, 'o');
    const QByteArray fresh = page(700 * 1024, 'n');
};

// Killed in the middle of a rewrite in place, the file is put back at the
// next start only while it is exactly as the save left it. Changed since by
// another program it stays as that program left it, and the old bytes are
// kept in a plain file the user is told of.
TEST_F(CutShortSaves, RepairPutsBackOnlyAFileStillTornAsTheSaveLeftIt)
{
    const QString file = path(QStringLiteral("page.htm"));
    const QByteArray theirs = page(300 * 1024, 't');
    const struct {
        const char *name;
        ArmedFault when;  // the pwrite the kill comes before
        std::function<void()> meanwhile;
        bool putBack;
    } rows[] = {
        {"past the old end, left alone", {"pwrite", 2, -SIGKILL}, [] {}, true},
        {"over the old bytes, left alone", {"pwrite", 6, -SIGKILL}, [] {}, true},
        {"the last piece, left alone", {"pwrite", 7, -SIGKILL}, [] {}, true},
        {"rewritten in place, shorter", {"pwrite", 6, -SIGKILL}, [&] { writeBytes(file, "their page"); }, false},
        {"rewritten in place, the same size", {"pwrite", 6, -SIGKILL},
         [&] { writeBytes(file, page(700 * 1024, 't')); }, false},
        {"rewritten in place while it was growing", {"pwrite", 3, -SIGKILL}, [&] { writeBytes(file, theirs); }, false},
        {"one byte changed past the piece in flight", {"pwrite", 6, -SIGKILL},
         [&] {
             QFile edit(file);
             ASSERT_TRUE(edit.open(QIODevice::ReadWrite));
             ASSERT_TRUE(edit.seek(250 * 1024));
             ASSERT_EQ(edit.write("X", 1), 1);
         },
         false},
        {"one byte changed in what was written", {"pwrite", 6, -SIGKILL},
         [&] {
             QFile edit(file);
             ASSERT_TRUE(edit.open(QIODevice::ReadWrite));
             ASSERT_TRUE(edit.seek(10));
             ASSERT_EQ(edit.write("X", 1), 1);
         },
         false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        tornPage(file, row.when);
        row.meanwhile();
        const QByteArray before = readBytes(file);

        std::vector<KeptSaveCopy> kept;
        const QStringList repaired = repairInterruptedSaves(&kept);
        EXPECT_TRUE(recoveryFiles(QStringLiteral("save-*")).isEmpty());
        if (row.putBack) {
            EXPECT_EQ(repaired, QStringList{file});
            EXPECT_TRUE(kept.empty());
            EXPECT_EQ(readBytes(file), old);
        } else {
            EXPECT_TRUE(repaired.isEmpty());
            EXPECT_EQ(readBytes(file), before) << "another program's text was replaced";
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(kept[0].path, file);
            EXPECT_EQ(kept[0].why, KeptSaveCopy::Why::FileChanged);
            EXPECT_EQ(readBytes(kept[0].copy), old);
            EXPECT_TRUE(kept[0].copy.endsWith(QStringLiteral("-page.htm"))) << kept[0].copy.toStdString();
            QFile::remove(kept[0].copy);
        }
    }
}

// A fresh file system mounted where the torn page was, holding a new page of
// the same name: perhaps with the same device and inode numbers, but not the
// file the save was writing. It is left as it is, and the copy kept.
TEST_F(CutShortSaves, ANewFileSystemInThePagesPlaceIsLeftAlone)
{
    const QString where = path(QStringLiteral("share"));
    const QString file = where + QStringLiteral("/page.htm");
    auto first = std::make_unique<SmallFileSystem>(where, "4m", gPrivateMounts);
    if (!first->mounted())
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    tornPage(file, {"pwrite", 6, -SIGKILL});
    const struct stat torn = statOf(file);
    first.reset();
    const SmallFileSystem second(where, "4m", gPrivateMounts);
    ASSERT_TRUE(second.mounted());
    const QByteArray theirs = page(700 * 1024, 't');
    writeBytes(file, theirs);
    const struct stat now = statOf(file);
    std::printf("same device and inode: %s\n", torn.st_dev == now.st_dev && torn.st_ino == now.st_ino ? "yes" : "no");

    std::vector<KeptSaveCopy> kept;
    EXPECT_TRUE(repairInterruptedSaves(&kept).isEmpty());
    EXPECT_EQ(readBytes(file), theirs);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].path, file);
}

// A file not at its path at the start (renamed away, its folder not there, a
// link in its path, another file in its place) keeps its copy, start after
// start, and says so; once it is back, it is repaired.
TEST_F(CutShortSaves, ACopyWaitsWhileItsFileIsNotAtItsPath)
{
    const QString folder = path(QStringLiteral("site"));
    const QString file = folder + QStringLiteral("/page.htm");
    const QString away = path(QStringLiteral("away"));
    const struct {
        const char *name;
        std::function<void()> hide;
        std::function<void()> bringBack;
    } rows[] = {
        {"renamed", [&] { ASSERT_TRUE(QFile::rename(file, folder + QStringLiteral("/renamed.htm"))); },
         [&] { ASSERT_TRUE(QFile::rename(folder + QStringLiteral("/renamed.htm"), file)); }},
        {"its folder gone", [&] { ASSERT_TRUE(QDir().rename(folder, away)); },
         [&] { ASSERT_TRUE(QDir().rename(away, folder)); }},
        {"a link in its path",
         [&] {
             ASSERT_TRUE(QDir().rename(folder, away));
             ASSERT_TRUE(QFile::link(away, folder));
         },
         [&] {
             ASSERT_TRUE(QFile::remove(folder));
             ASSERT_TRUE(QDir().rename(away, folder));
         }},
        {"another file in its place",
         [&] {
             ASSERT_TRUE(QFile::rename(file, folder + QStringLiteral("/renamed.htm")));
             writeBytes(file, "a new page");
         },
         [&] {
             ASSERT_TRUE(QFile::remove(file));
             ASSERT_TRUE(QFile::rename(folder + QStringLiteral("/renamed.htm"), file));
         }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(QDir().mkpath(folder));
        writeBytes(file, old);
        QFile::remove(path(QStringLiteral("link.htm")));
        ASSERT_EQ(::link(native(file).constData(), native(path(QStringLiteral("link.htm"))).constData()), 0);
        killedSave(file, fresh, {"pwrite", 6, -SIGKILL});
        row.hide();

        for (int start = 0; start < 2; ++start) {
            std::vector<KeptSaveCopy> kept;
            EXPECT_TRUE(repairInterruptedSaves(&kept).isEmpty());
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(kept[0].path, file);
            EXPECT_EQ(kept[0].why, KeptSaveCopy::Why::FileMissing);
            EXPECT_TRUE(QFileInfo::exists(kept[0].copy)) << kept[0].copy.toStdString();
            EXPECT_EQ(recoveryFiles(QStringLiteral("save-*")).size(), 1);
        }
        row.bringBack();
        std::vector<KeptSaveCopy> kept;
        EXPECT_EQ(repairInterruptedSaves(&kept), QStringList{file});
        EXPECT_TRUE(kept.empty());
        EXPECT_EQ(readBytes(file), old);
        EXPECT_TRUE(recoveryFiles(QStringLiteral("save-*")).isEmpty());
    }
}

// A save whose rewrite and put-back both fail leaves its copy; the next good
// save of the file removes it, so no later start reverts that save. The
// failed save tells the file as its put-back left it.
TEST_F(CutShortSaves, AGoodSaveRemovesTheCopyAFailedSaveLeft)
{
    const QString file = path(QStringLiteral("page.htm"));
    writeBytes(file, old);
    ASSERT_EQ(::link(native(file).constData(), native(path(QStringLiteral("link.htm"))).constData()), 0);
    writeBytes(path(QStringLiteral("other.htm")), old);
    ASSERT_EQ(::link(native(path(QStringLiteral("other.htm"))).constData(), native(path(QStringLiteral("other-link.htm"))).constData()), 0);

    for (const QString &failing : {file, path(QStringLiteral("other.htm"))}) {
        watch(dir.path());
        arm({"fdatasync", 1, EIO, true});
        const SaveResult saved = saveFile(failing, inPieces(fresh));
        disarm();
        EXPECT_EQ(saved.status, SaveStatus::WriteFailed);
        EXPECT_EQ(saved.file, fileIdentity(failing));
        EXPECT_TRUE(saved.file.exists());
    }
    ASSERT_EQ(recoveryFiles(QStringLiteral("save-*")).size(), 2);

    const QByteArray newest = page(200 * 1024, 'z');
    ASSERT_EQ(saveFileBytes(file, newest).status, SaveStatus::Written);
    EXPECT_EQ(readBytes(file), newest);
    // Only that file's copy went.
    EXPECT_EQ(recoveryFiles(QStringLiteral("save-*")).size(), 1);
    ASSERT_EQ(saveFileBytes(path(QStringLiteral("other.htm")), newest).status, SaveStatus::Written);
    EXPECT_TRUE(recoveryFiles(QStringLiteral("save-*")).isEmpty());
    EXPECT_TRUE(repairInterruptedSaves().isEmpty());
    EXPECT_EQ(readBytes(file), newest);
}

// A save killed before its new file is renamed over the old one leaves
// nothing behind: an unnamed file where the file system makes one, else a
// named one that the next start removes, but not while its save still runs.
TEST_F(CutShortSaves, AKilledSaveLeavesNoNewFileBehind)
{
    const QString file = path(QStringLiteral("page.htm"));
    const QByteArray big = page(3 * 1024 * 1024, 'b');
    const QStringList onlyThePage{QStringLiteral("page.htm")};
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        gRefuseUnnamed = !unnamed;
        // Root saving another user's page gives the new file that owner first.
        for (const int nth : {1, 2, 30, -2}) {
            SCOPED_TRACE(nth);
            QFile::remove(file);
            writeBytes(file, old);
            if (nth < 0 && ::geteuid() != 0)
                continue;
            if (nth < 0) {
                ASSERT_EQ(::chown(native(file).constData(), 12345, 12345), 0);
                // Others may write: this test's root has no right to write past modes.
                ASSERT_EQ(::chmod(native(file).constData(), 0646), 0);
            }
            killedSave(file, big, {"pwrite", std::abs(nth), -SIGKILL});
            EXPECT_EQ(readBytes(file), old);
            if (unnamed)
                EXPECT_EQ(filesIn(dir.path()), onlyThePage);
            repairInterruptedSaves();
            EXPECT_EQ(filesIn(dir.path()), onlyThePage);
            EXPECT_TRUE(recoveryFiles(QStringLiteral("temp-*")).isEmpty());
        }

        // Stopped in the middle, as a save still running: its file stays.
        const pid_t child = ::fork();
        if (child == 0) {
            watch(dir.path());
            arm({"pwrite", 2, -SIGSTOP});
            ::_exit(saveFile(file, inPieces(big)).status == SaveStatus::Written ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, WUNTRACED);
        ASSERT_TRUE(WIFSTOPPED(status));
        repairInterruptedSaves();
        EXPECT_EQ(filesIn(dir.path()).size(), unnamed ? 1 : 2);
        ::kill(child, SIGCONT);
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(readBytes(file), big);
        EXPECT_EQ(filesIn(dir.path()), onlyThePage);
        EXPECT_TRUE(recoveryFiles(QStringLiteral("temp-*")).isEmpty());
    }
    gRefuseUnnamed = false;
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
