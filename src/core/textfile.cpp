#include "textfile.h"

#include "checksum.h"
#include "headerlines.h"
#include "posixfile.h"
#include "privatefolder.h"
#include "workers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 kMiB = qint64(1) << 20;

LoadResult loadFailure(const QString &path, LoadStatus status, int error = 0)
{
    LoadResult result;
    result.status = status;
    result.path = path;
    result.error = error;
    return result;
}

LoadResult tooLarge(const QString &path, qint64 limit)
{
    LoadResult result = loadFailure(path, LoadStatus::TooLarge);
    result.sizeLimit = limit;
    return result;
}

// A large file is read in ranges on several threads: the kernel's copy and
// the faults that bring in the fresh buffer's pages then share the cores.
constexpr qsizetype kThreadedRead = 8 * 1024 * 1024;
constexpr unsigned kReadThreads = 8;

bool readInRanges(int fd, char *data, qsizetype size)
{
    const unsigned threads = workerCount(kReadThreads);
    const qsizetype each = (size + threads - 1) / threads;
    std::vector<char> ok(threads, 0);
    const auto readRange = [&](unsigned t) {
        const qsizetype from = std::min(size, qsizetype(t) * each);
        ok[t] = readExactly(fd, data + from, std::min(size, from + each) - from, from);
    };
    runOnThreads(threads, readRange);
    return std::all_of(ok.cbegin(), ok.cend(), [](char done) { return done != 0; });
}

} // namespace

LoadResult loadFileBytes(const QString &path)
{
    // O_NONBLOCK so that opening a FIFO never waits for a writer; fstat on the
    // open descriptor then decides, so nothing can be swapped in between.
    FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.isOpen())
        return loadFailure(path, LoadStatus::Failed, errno);

    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return loadFailure(path, LoadStatus::Failed, errno);
    if (!S_ISREG(info.st_mode))
        return loadFailure(path, LoadStatus::NotRegularFile, S_ISDIR(info.st_mode) ? EISDIR : 0);
    const qint64 limit = std::min<qint64>(largestOpenableFile(), std::numeric_limits<qsizetype>::max() / 2);
    if (info.st_size > limit)
        return tooLarge(path, limit);

    // Sized once: one byte more than the file holds, so that the read finding
    // its end needs no room made, and the room the text store keeps after
    // the text, so that growing a large buffer never copies it.
    QByteArray bytes;
    bytes.reserve(qsizetype(info.st_size) + 1 + kLoadedRoom);
    bytes.resize(qsizetype(info.st_size) + 1);
    qsizetype used = 0;
    // A file that shrank since fstat is read again to its end below.
    if (info.st_size >= kThreadedRead && readInRanges(fd.get(), bytes.data(), qsizetype(info.st_size)))
        used = qsizetype(info.st_size);
    for (;;) {
        if (used == bytes.size()) {
            // The file grew since fstat: keep reading up to the limit.
            if (bytes.size() >= limit)
                return tooLarge(path, limit);
            bytes.resize(std::max<qsizetype>(bytes.size() * 2, 4096));
        }
        const ssize_t got = ::pread(fd.get(), bytes.data() + used, size_t(bytes.size() - used), off_t(used));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return loadFailure(path, LoadStatus::Failed, errno);
        }
        if (got == 0)
            break;
        used += got;
    }
    bytes.truncate(used);

    LoadResult result;
    result.status = LoadStatus::Loaded;
    result.path = path;
    result.bytes = std::move(bytes);
    return result;
}

bool namesUnreachableFile(const QString &path)
{
    const QFileInfo named(path);
    const QString name = named.fileName();
    struct stat info {};
    if (!name.contains(QChar::ReplacementCharacter) || ::lstat(QFile::encodeName(path).constData(), &info) == 0)
        return false;
    DIR *folder = ::opendir(QFile::encodeName(named.absolutePath()).constData());
    if (!folder)
        return false;
    bool found = false;
    while (const dirent *entry = ::readdir(folder)) {
        const QByteArray raw(entry->d_name);
        const QString shown = QFile::decodeName(raw);
        if (shown == name && QFile::encodeName(shown) != raw) {
            found = true;
            break;
        }
    }
    ::closedir(folder);
    return found;
}

namespace {

// `error`: the errno of the failing call, 0 for none.
SaveResult saveOutcome(const QString &path, SaveStatus status, int error = 0)
{
    SaveResult result;
    result.status = status;
    result.path = path;
    result.error = status == SaveStatus::Written ? 0 : error;
    return result;
}

// Writes the source's bytes from `from` up to `to` at their own offsets in
// the file; the rest of what the source hands out is passed over. On failure
// errno is the write's, or 0 when the source gave fewer bytes than promised.
bool writeRange(int fd, const SaveSource &source, qint64 from, qint64 to)
{
    if (from >= to)
        return true;
    qint64 position = 0;
    int error = 0;
    source.writeTo([&](const char *data, qsizetype size) {
        const qint64 start = std::max(position, from);
        const qint64 end = std::min(position + size, to);
        if (start < end && !writeAll(fd, data + (start - position), end - start, start))
            error = errno ? errno : EIO;
        position += size;
        return error == 0 && position < to;
    });
    errno = error;
    return error == 0 && position >= to;
}

struct SplitPath {
    QByteArray folder;
    QByteArray name;
};

SplitPath splitPath(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return {slash <= 0 ? QByteArray("/") : path.left(slash), path.mid(slash + 1)};
}

// The file a save writes: the path itself, or where its chain of symbolic
// links ends, also when that is not there yet. Empty for a chain that never
// ends.
QByteArray saveTarget(const QString &path)
{
    QByteArray current = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(current.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        QByteArray link(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlink(current.constData(), link.data(), std::size_t(link.size()));
        if (length < 0 || length >= link.size())
            return {};
        link.truncate(length);
        current = link.startsWith('/') ? link : splitPath(current).folder + '/' + link;
    }
    return {};
}

// Gives the new file every extended attribute of the old one: ACLs live
// there, and so may a desktop's tags.
bool copyExtendedAttributes(const QByteArray &from, int to)
{
    ssize_t size = ::llistxattr(from.constData(), nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP;
    QByteArray names(size, Qt::Uninitialized);
    size = ::llistxattr(from.constData(), names.data(), std::size_t(names.size()));
    if (size < 0)
        return false;
    names.truncate(size);
    for (const QByteArray &name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        const ssize_t valueSize = ::lgetxattr(from.constData(), name.constData(), nullptr, 0);
        if (valueSize < 0)
            return false;
        QByteArray value(valueSize, Qt::Uninitialized);
        const ssize_t got = ::lgetxattr(from.constData(), name.constData(), value.data(), std::size_t(value.size()));
        if (got < 0 || ::fsetxattr(to, name.constData(), value.constData(), std::size_t(got), 0) != 0)
            return false;
    }
    return true;
}

// The name a save's new file has until it is renamed over the old one, noted
// in the recovery folder before the name exists, so that a start after a kill
// can remove a file no save will finish. A note "temp-<random>.orvane" holds:
//   "orvane-html save temporary 1\n" "pid <n>\n" "boot <id>\n"
//   "path <n>\n" <n bytes of the temporary's path> "\n"
//   "inode <n>\n"                            once the file is there
// It needs no sync: a kill leaves the page cache, and after a power cut the
// new name is not durable either.
constexpr char kTemporaryMagic[] = "orvane-html save temporary 1\n";

class TemporaryNote {
public:
    TemporaryNote() = default;
    TemporaryNote(const TemporaryNote &) = delete;
    TemporaryNote &operator=(const TemporaryNote &) = delete;
    // By then the name is renamed away or unlinked.
    ~TemporaryNote() { remove(); }
    // Notes `path`, and the file's inode once known, replacing what was
    // noted before. Without a recovery folder nothing is noted and the save
    // goes on.
    void note(const QByteArray &path, ino_t inode = 0)
    {
        if (!fd_.isOpen()) {
            PrivateFolder recovery = openPrivateFolder(recoveryFolderPath());
            if (recovery.status != FolderStatus::Opened)
                return;
            folder_ = FileDescriptor(recovery.fd);
            fd_ = createUnique(folder_.get(), "temp-", ".orvane", O_WRONLY, 0600, name_);
        }
        const QByteArray text = kTemporaryMagic + ("pid " + QByteArray::number(::getpid()) + '\n')
            + ("boot " + systemBootId() + '\n') + ("path " + QByteArray::number(path.size()) + '\n') + path + '\n'
            + (inode != 0 ? "inode " + QByteArray::number(quint64(inode)) + '\n' : QByteArray());
        if (fd_.isOpen() && (!writeAll(fd_.get(), text.constData(), text.size(), 0) || ::ftruncate(fd_.get(), text.size()) != 0))
            remove();
    }
    void remove()
    {
        if (!fd_.isOpen())
            return;
        fd_.close();
        ::unlinkat(folder_.get(), name_.constData(), 0);
    }

private:
    FileDescriptor folder_;
    FileDescriptor fd_;
    QByteArray name_;
};

// A short name of our own: one made from the file's name may not fit beside a
// name near the file system's limit.
constexpr char kTemporaryPrefix[] = ".orvane-save-";

// Gives the unnamed file `fd` a name in `folder`, noted first.
bool nameUnnamed(int fd, int folder, const QByteArray &folderPath, TemporaryNote &note, QByteArray &name)
{
    struct stat info {};
    const ino_t inode = ::fstat(fd, &info) == 0 ? info.st_ino : 0;
    // AT_EMPTY_PATH needs a privilege; through /proc any owner may.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = kTemporaryPrefix + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        note.note(folderPath + '/' + name, inode);
        if (::linkat(fd, "", folder, name.constData(), AT_EMPTY_PATH) == 0
            || (errno != EEXIST && ::linkat(AT_FDCWD, self.constData(), folder, name.constData(), AT_SYMLINK_FOLLOW) == 0))
            return true;
        if (errno != EEXIST)
            break;
    }
    name.clear();
    return false;
}

// A new file beside the target, renamed over it once it is whole and on disk.
// It is made unnamed (O_TMPFILE) where the file system can, so a kill leaves
// nothing behind; it gets a name only for the rename. `fallBack` is set when
// this cannot be done without changing what the old file was (owner,
// attributes, links) or the folder refuses: the caller then writes in place.
// Nothing has changed on disk in that case.
SaveResult replaceFile(const QString &path, const QByteArray &target, const QByteArray &realTarget,
                       const struct stat *existing, const SaveSource &source, bool &fallBack)
{
    fallBack = false;
    const SplitPath split = splitPath(target);
    const QByteArray realFolder = splitPath(realTarget).folder;
    FileDescriptor folder(::open(split.folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen()) {
        fallBack = existing != nullptr;
        return saveOutcome(path, SaveStatus::CannotCreate, errno);
    }

    TemporaryNote note;
    QByteArray temporaryName;
    FileDescriptor temporary(::openat(folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    const bool unnamed = temporary.isOpen();
    // A file system without unnamed files says so in one of these ways.
    if (!unnamed && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
        fallBack = existing != nullptr && (errno == EACCES || errno == EPERM || errno == EROFS);
        return saveOutcome(path, SaveStatus::CannotCreate, errno);
    }
    if (!unnamed) {
        temporary = createUnique(folder.get(), kTemporaryPrefix, "", O_WRONLY, 0600, temporaryName,
                                 [&](const QByteArray &name) { note.note(realFolder + '/' + name); });
        if (!temporary.isOpen()) {
            fallBack = existing != nullptr && (errno == EACCES || errno == EPERM || errno == EROFS);
            return saveOutcome(path, SaveStatus::CannotCreate, errno);
        }
        struct stat made {};
        if (::fstat(temporary.get(), &made) == 0)
            note.note(realFolder + '/' + temporaryName, made.st_ino);
    }
    const auto abandon = [&](SaveStatus status) {
        const int error = errno;
        if (!temporaryName.isEmpty())
            ::unlinkat(folder.get(), temporaryName.constData(), 0);
        return saveOutcome(path, status, error);
    };

    mode_t mode = 0666;
    if (existing) {
        mode = existing->st_mode & 07777;
        struct stat made {};
        const bool sameOwner = ::fstat(temporary.get(), &made) == 0 && made.st_uid == existing->st_uid
            && made.st_gid == existing->st_gid;
        if ((!sameOwner && ::fchown(temporary.get(), existing->st_uid, existing->st_gid) != 0)
            || !copyExtendedAttributes(target, temporary.get())) {
            fallBack = true;
            return abandon(SaveStatus::CannotCreate);
        }
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    // After the owner: changing it clears the set-id bits.
    if (::fchmod(temporary.get(), mode) != 0)
        return abandon(SaveStatus::CannotCreate);

    // Claimed first, so a full disk fails at once rather than after the write.
    if (source.size > 0 && ::fallocate(temporary.get(), 0, 0, off_t(source.size)) != 0 && errno != EOPNOTSUPP
        && errno != ENOSYS)
        return abandon(SaveStatus::WriteFailed);
    if (!writeRange(temporary.get(), source, 0, source.size))
        return abandon(SaveStatus::WriteFailed);
    if (::fdatasync(temporary.get()) != 0)
        return abandon(SaveStatus::WriteFailed);
    if (unnamed && !nameUnnamed(temporary.get(), folder.get(), realFolder, note, temporaryName))
        return abandon(SaveStatus::WriteFailed);
    if (!temporary.close())
        return abandon(SaveStatus::WriteFailed);

    if (::renameat(folder.get(), temporaryName.constData(), folder.get(), split.name.constData()) != 0) {
        // A sticky folder lets only the file's owner replace it.
        fallBack = existing != nullptr && (errno == EPERM || errno == EACCES);
        return abandon(SaveStatus::WriteFailed);
    }
    // Without this a power cut may bring back the old file after "saved".
    if (::fsync(folder.get()) != 0)
        return saveOutcome(path, SaveStatus::WriteFailed, errno);
    return saveOutcome(path, SaveStatus::Written);
}

// Opens `path` one component at a time, each relative to its folder and
// none through a symbolic link: the path of a file found earlier must lead to
// that file, not to where a link planted since points.
FileDescriptor openBeneathRoot(const QByteArray &path, int flags)
{
    const QList<QByteArray> parts = path.split('/');
    if (!path.startsWith('/') || parts.size() < 2 || parts.contains("..")) {
        errno = EINVAL;
        return FileDescriptor();
    }
    FileDescriptor folder(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (qsizetype i = 1; i + 1 < parts.size() && folder.isOpen(); ++i) {
        if (!parts[i].isEmpty())
            folder = FileDescriptor(::openat(folder.get(), parts[i].constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!folder.isOpen())
        return folder;
    return FileDescriptor(::openat(folder.get(), parts.last().constData(), flags | O_NOFOLLOW | O_CLOEXEC));
}

qint64 changedNs(const struct stat &info)
{
    return qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
}

// The copy of a file's old bytes while it is rewritten in place, in the
// recovery folder. A file "save-<random>.orvane" holds, in this order:
//   "orvane-html in-place save 2\n"          the format and its version
//   "pid <n>\n" "boot <id>\n"                the saving program, to tell it alive
//   "device <n>\n" "inode <n>\n"             the file being rewritten
//   "size <n>\n" "new-size <n>\n"            its old and its new length
//   "path <n>\n" <n bytes of path> "\n"      where it is, links resolved
//   "step ..." fixed width, "\n"             how far the rewrite got (below)
//   <the old bytes>
// It is made durable before the file changes and removed when the save is
// done or undone; one found later belongs to a save that was cut short.
//
// The rewrite goes in phases: 1 writes the new bytes past the old end, 2 the
// new bytes over the old ones from the start, 3 is all written (the file is
// then cut to its new length and synced), 4 puts the old bytes back after a
// failure. Before each piece of at most
// kTrackedPiece bytes the step line is rewritten: the phase, where the
// phase's whole pieces end and where the piece being written ends, the CRC-32
// of the new bytes the phase has written whole, the CRC-32 of the new bytes
// past the old end (from phase 2 on), and the file's change time after the
// last whole piece. A start after a kill puts the old bytes back only over a
// file that is exactly in such a state.
constexpr char kBackupMagic[] = "orvane-html in-place save 2\n";
constexpr qint64 kTrackedPiece = qint64(1) << 20;

struct SaveStep {
    int phase = 0;
    qint64 done = 0;
    qint64 end = 0;
    quint32 crc = 0;
    quint32 tailCrc = 0;
    qint64 changedNs = 0;
};

QByteArray stepLine(const SaveStep &step)
{
    char line[128];
    std::snprintf(line, sizeof line, "step %d %020lld %020lld %08x %08x %020lld\n", step.phase,
                  static_cast<long long>(step.done), static_cast<long long>(step.end), step.crc, step.tailCrc,
                  static_cast<long long>(step.changedNs));
    return line;
}

bool parseStep(const QByteArray &text, SaveStep &step)
{
    const QList<QByteArray> parts = text.split(' ');
    if (parts.size() != 6)
        return false;
    bool ok[6] = {};
    step.phase = parts[0].toInt(&ok[0]);
    step.done = parts[1].toLongLong(&ok[1]);
    step.end = parts[2].toLongLong(&ok[2]);
    step.crc = parts[3].toUInt(&ok[3], 16);
    step.tailCrc = parts[4].toUInt(&ok[4], 16);
    step.changedNs = parts[5].toLongLong(&ok[5]);
    return std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) && step.phase >= 0 && step.phase <= 4
        && step.done >= 0 && step.end >= step.done;
}

struct BackupHeader {
    qint64 pid = 0;
    QByteArray boot;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 newSize = 0;
    QByteArray path;
    SaveStep step;
    qint64 stepOffset = 0;
    qint64 dataOffset = 0;
};

QByteArray backupHeader(const BackupHeader &header)
{
    return kBackupMagic + ("pid " + QByteArray::number(header.pid) + '\n') + ("boot " + header.boot + '\n')
        + ("device " + QByteArray::number(header.device) + '\n') + ("inode " + QByteArray::number(header.inode) + '\n')
        + ("size " + QByteArray::number(header.size) + '\n') + ("new-size " + QByteArray::number(header.newSize) + '\n')
        + ("path " + QByteArray::number(header.path.size()) + '\n') + header.path + '\n';
}

enum class BackupRead { Read, Torn, OtherVersion };

// Reads a header back: Torn for anything that is not one whole.
BackupRead readBackupHeader(int fd, BackupHeader &header)
{
    const QByteArray start = readAt(fd, 0, 8192);
    if (!start.startsWith(kBackupMagic))
        return start.startsWith("orvane-html in-place save ") ? BackupRead::OtherVersion : BackupRead::Torn;
    HeaderLines lines(start, qsizetype(sizeof kBackupMagic) - 1);
    QByteArray pid, device, inode, size, newSize, pathLength, step;
    if (!lines.field("pid", pid) || !lines.field("boot", header.boot) || !lines.field("device", device)
        || !lines.field("inode", inode) || !lines.field("size", size) || !lines.field("new-size", newSize)
        || !lines.field("path", pathLength))
        return BackupRead::Torn;
    const qsizetype at = lines.position();
    bool ok[6] = {};
    header.pid = pid.toLongLong(&ok[0]);
    header.device = device.toULongLong(&ok[1]);
    header.inode = inode.toULongLong(&ok[2]);
    header.size = size.toLongLong(&ok[3]);
    header.newSize = newSize.toLongLong(&ok[4]);
    const qsizetype length = pathLength.toLongLong(&ok[5]);
    if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) || length <= 0
        || at + length >= start.size() || start.at(at + length) != '\n' || header.size < 0 || header.newSize < 0)
        return BackupRead::Torn;
    header.path = start.mid(at, length);
    lines.moveTo(at + length + 1);
    header.stepOffset = lines.position();
    if (!lines.field("step", step) || !parseStep(step, header.step))
        return BackupRead::Torn;
    header.dataOffset = lines.position();
    return BackupRead::Read;
}

// Writes the old bytes back over a file rewritten in place.
bool restoreFromBackup(int file, int backup, const BackupHeader &header)
{
    return copyRange(backup, header.dataOffset, file, 0, header.size) == CopyStatus::Copied
        && ::ftruncate(file, off_t(header.size)) == 0 && ::fdatasync(file) == 0;
}

// The copies this program left when a save and its put-back both failed:
// the next good save of that file removes them, so that no later start puts
// old bytes back over it.
struct LeftCopy {
    QByteArray name;
    QByteArray target;
};

std::mutex gLeftCopiesLock;
std::vector<LeftCopy> gLeftCopies;

void removeCopiesLeftFor(const QByteArray &target)
{
    const std::lock_guard<std::mutex> lock(gLeftCopiesLock);
    if (gLeftCopies.empty())
        return;
    PrivateFolder recovery = openExistingPrivateFolder(recoveryFolderPath());
    const FileDescriptor folder(recovery.status == FolderStatus::Opened ? recovery.fd : -1);
    const auto left = std::remove_if(gLeftCopies.begin(), gLeftCopies.end(), [&](const LeftCopy &copy) {
        if (copy.target != target)
            return false;
        return folder.isOpen() && (::unlinkat(folder.get(), copy.name.constData(), 0) == 0 || errno == ENOENT);
    });
    gLeftCopies.erase(left, gLeftCopies.end());
}

class InPlaceBackup {
public:
    InPlaceBackup() = default;
    InPlaceBackup(const InPlaceBackup &) = delete;
    InPlaceBackup &operator=(const InPlaceBackup &) = delete;
    // A copy not removed by then stays for the next start, and for the next
    // good save of the file to remove.
    ~InPlaceBackup()
    {
        if (!backup_.isOpen())
            return;
        const std::lock_guard<std::mutex> lock(gLeftCopiesLock);
        gLeftCopies.push_back({name_, header_.path});
    }
    // Copies the file's bytes and makes the copy durable.
    bool make(int file, const struct stat &info, const QByteArray &target, qint64 newSize)
    {
        PrivateFolder recovery = openPrivateFolder(recoveryFolderPath());
        if (recovery.status != FolderStatus::Opened) {
            errno = 0;
            return false;
        }
        folder_ = FileDescriptor(recovery.fd);
        header_.pid = ::getpid();
        header_.boot = systemBootId();
        header_.device = info.st_dev;
        header_.inode = info.st_ino;
        header_.size = info.st_size;
        header_.newSize = newSize;
        header_.path = target;
        header_.step.changedNs = changedNs(info);
        const QByteArray head = backupHeader(header_);
        header_.stepOffset = head.size();
        const QByteArray step = stepLine(header_.step);
        header_.dataOffset = head.size() + step.size();
        backup_ = createUnique(folder_.get(), "save-", ".orvane", O_RDWR, 0600, name_);
        if (!backup_.isOpen())
            return false;
        if (writeAll(backup_.get(), head.constData(), head.size(), 0)
            && writeAll(backup_.get(), step.constData(), step.size(), header_.stepOffset)
            && copyRange(file, 0, backup_.get(), header_.dataOffset, info.st_size) == CopyStatus::Copied
            && ::fdatasync(backup_.get()) == 0 && ::fsync(folder_.get()) == 0)
            return true;
        const int error = errno;
        remove();
        errno = error;
        return false;
    }
    // Starts phase `phase` at `from`.
    void beginPhase(int phase, qint64 from)
    {
        if (phase == 2)
            header_.step.tailCrc = header_.step.crc;
        header_.step.phase = phase;
        header_.step.done = header_.step.end = from;
        header_.step.crc = 0;
    }
    // Notes the piece about to be written; no sync: a kill keeps the page
    // cache, and a power cut leaves a state no note would match.
    bool aboutToWrite(qint64 end)
    {
        header_.step.end = end;
        return noteStep();
    }
    void wrote(int file, const char *data, qint64 size)
    {
        header_.step.crc = crc32(data, qsizetype(size), header_.step.crc);
        header_.step.done += size;
        struct stat info {};
        if (::fstat(file, &info) == 0)
            header_.step.changedNs = changedNs(info);
    }
    // Every new byte is written.
    bool finish()
    {
        header_.step.phase = 3;
        header_.step.end = header_.step.done;
        return noteStep();
    }
    // Puts the old bytes back; the copy stays when that fails too, for the
    // next start to try.
    void restore(int file)
    {
        header_.step.phase = 4;
        noteStep();
        if (restoreFromBackup(file, backup_.get(), header_))
            remove();
    }
    void remove()
    {
        if (!backup_.isOpen())
            return;
        backup_.close();
        ::unlinkat(folder_.get(), name_.constData(), 0);
    }

private:
    bool noteStep()
    {
        const QByteArray step = stepLine(header_.step);
        return writeAll(backup_.get(), step.constData(), step.size(), header_.stepOffset);
    }

    FileDescriptor folder_;
    FileDescriptor backup_;
    QByteArray name_;
    BackupHeader header_;
};

// writeRange for a rewrite in place: pieces of at most kTrackedPiece bytes,
// each noted in the copy before it is written.
bool writeTracked(int fd, const SaveSource &source, qint64 from, qint64 to, InPlaceBackup &backup)
{
    if (from >= to)
        return true;
    qint64 position = 0;
    int error = 0;
    source.writeTo([&](const char *data, qsizetype size) {
        qint64 at = std::max(position, from);
        const qint64 end = std::min(position + size, to);
        while (error == 0 && at < end) {
            const qint64 piece = std::min(end - at, kTrackedPiece);
            const char *bytes = data + (at - position);
            if (!backup.aboutToWrite(at + piece) || !writeAll(fd, bytes, piece, at))
                error = errno ? errno : EIO;
            else
                backup.wrote(fd, bytes, piece);
            at += piece;
        }
        position += size;
        return error == 0 && position < to;
    });
    errno = error;
    return error == 0 && position >= to;
}

// Rewrites the file itself. The part past the old end goes first, so a full
// disk or a file-size limit stops the save before any old byte changes; then
// the old bytes are overwritten and the file cut to its new length. The file
// is opened once, relative to its folder, for the copy and the rewrite.
SaveResult writeInPlace(const QString &path, const QByteArray &target, const QByteArray &realTarget,
                        const SaveSource &source)
{
    const SplitPath split = splitPath(target);
    FileDescriptor file;
    {
        FileDescriptor folder(::open(split.folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder.isOpen())
            return saveOutcome(path, SaveStatus::CannotCreate, errno);
        file = FileDescriptor(::openat(folder.get(), split.name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
        // Writable but not readable: there is no copy to keep.
        if (!file.isOpen())
            return saveOutcome(path, errno == EACCES ? SaveStatus::WriteFailed : SaveStatus::CannotCreate, errno);
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        return saveOutcome(path, SaveStatus::CannotCreate, errno);
    if (!S_ISREG(info.st_mode))
        return saveOutcome(path, SaveStatus::CannotCreate);

    InPlaceBackup backup;
    if (!backup.make(file.get(), info, realTarget, source.size))
        return saveOutcome(path, SaveStatus::WriteFailed, errno);

    // After a failure the file was changed by this save and put back: the
    // caller learns its identity now, so as not to take it for another
    // program's change.
    const auto failed = [&](int error, int put) {
        SaveResult result = saveOutcome(path, SaveStatus::WriteFailed, error);
        result.file = fileIdentity(put);
        return result;
    };
    const qint64 oldSize = info.st_size;
    backup.beginPhase(1, oldSize);
    if (!writeTracked(file.get(), source, oldSize, source.size, backup)) {
        const int error = errno;
        // Only bytes past the old end were written: cutting them off is all
        // it takes to have the old file back.
        if (::ftruncate(file.get(), off_t(oldSize)) == 0 && ::fdatasync(file.get()) == 0)
            backup.remove();
        return failed(error, file.get());
    }
    backup.beginPhase(2, 0);
    const bool written = writeTracked(file.get(), source, 0, std::min(oldSize, source.size), backup) && backup.finish()
        && (source.size >= oldSize || ::ftruncate(file.get(), off_t(source.size)) == 0) && ::fdatasync(file.get()) == 0;
    if (!written) {
        const int error = errno;
        backup.restore(file.get());
        return failed(error, file.get());
    }
    if (!file.close()) {
        const int error = errno;
        FileDescriptor again = openBeneathRoot(realTarget, O_RDWR);
        struct stat now {};
        if (again.isOpen() && ::fstat(again.get(), &now) == 0 && now.st_dev == info.st_dev && now.st_ino == info.st_ino)
            backup.restore(again.get());
        return failed(error, again.get());
    }
    backup.remove();
    return saveOutcome(path, SaveStatus::Written);
}

bool isRunningHere(qint64 pid, const QByteArray &boot)
{
    return boot == systemBootId() && isProcessAlive(pid);
}

// The save's target with its folder's links resolved, as the copies and notes
// name it.
QByteArray resolvedTarget(const QByteArray &target)
{
    const SplitPath split = splitPath(target);
    char *real = ::realpath(split.folder.constData(), nullptr);
    if (!real)
        return target;
    const QByteArray folder(real);
    std::free(real);
    return (folder == "/" ? QByteArray() : folder) + '/' + split.name;
}

} // namespace

SaveResult saveFile(const QString &path, const SaveSource &source)
{
    const QByteArray target = saveTarget(path);
    if (target.isEmpty())
        return saveOutcome(path, SaveStatus::CannotCreate, ELOOP);

    struct stat info {};
    const bool exists = ::stat(target.constData(), &info) == 0;
    // A directory, device or FIFO is never replaced by a file of ours.
    if (exists && !S_ISREG(info.st_mode))
        return saveOutcome(path, SaveStatus::CannotCreate, S_ISDIR(info.st_mode) ? EISDIR : 0);
    if (exists && ::access(target.constData(), W_OK) != 0)
        return saveOutcome(path, SaveStatus::CannotCreate, errno);

    const QByteArray realTarget = resolvedTarget(target);
    SaveResult saved;
    bool fallBack = true;
    if (!exists || info.st_nlink == 1)
        saved = replaceFile(path, target, realTarget, exists ? &info : nullptr, source, fallBack);
    // A new file would split the hard links, or could not be given the old
    // one's owner and attributes, or could not be made or renamed there.
    if (fallBack)
        saved = writeInPlace(path, target, realTarget, source);
    if (saved.status == SaveStatus::Written)
        removeCopiesLeftFor(realTarget);
    return saved;
}

SaveResult saveFileBytes(const QString &path, const QByteArray &bytes)
{
    return saveFile(path, {bytes.size(), [&bytes](const ByteSink &sink) { return sink(bytes.constData(), bytes.size()); }});
}

QString recoveryFolderPath()
{
    QString state = QFile::decodeName(qgetenv("XDG_STATE_HOME"));
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(state + QStringLiteral("/orvane-html/recovery"));
}

namespace {

// Whether `count` bytes at `at` of `file` are those at `copyAt` of `copy`.
bool sameBytes(int file, qint64 at, int copy, qint64 copyAt, qint64 count)
{
    QByteArray mine(qsizetype(std::min(count, kTrackedPiece)), Qt::Uninitialized);
    QByteArray theirs(mine.size(), Qt::Uninitialized);
    for (qint64 done = 0; done < count;) {
        const qint64 piece = std::min<qint64>(count - done, mine.size());
        if (!readExactly(file, mine.data(), piece, at + done) || !readExactly(copy, theirs.data(), piece, copyAt + done)
            || std::memcmp(mine.constData(), theirs.constData(), std::size_t(piece)) != 0)
            return false;
        done += piece;
    }
    return true;
}

// Whether `count` bytes at `at` have the CRC-32 `crc`.
bool hasCrc(int fd, qint64 at, qint64 count, quint32 crc)
{
    QByteArray buffer(qsizetype(std::min(count, kTrackedPiece)), Qt::Uninitialized);
    quint32 got = 0;
    for (qint64 done = 0; done < count;) {
        const qint64 piece = std::min<qint64>(count - done, buffer.size());
        if (!readExactly(fd, buffer.data(), piece, at + done))
            return false;
        got = crc32(buffer.constData(), qsizetype(piece), got);
        done += piece;
    }
    return got == crc;
}

enum class FileState {
    Untouched,  // still the old bytes: the rewrite never began
    Torn,       // exactly as the cut-short rewrite left it
    Whole,      // the rewrite's new bytes, all of them
    Other,      // none of those: changed since by someone else
};

// What the file found at a copy's path is, by the copy's record of the
// rewrite. Only the piece being written at the kill is not checked byte for
// byte; its length is bounded by kTrackedPiece.
FileState stateOf(int file, int copy, const BackupHeader &header)
{
    struct stat info {};
    if (::fstat(file, &info) != 0)
        return FileState::Other;
    const SaveStep &step = header.step;
    const qint64 oldSize = header.size;
    const qint64 newSize = header.newSize;
    const qint64 size = info.st_size;
    const qint64 common = std::min(oldSize, newSize);
    // Unchanged since the last whole piece: the one after it never landed,
    // so the old bytes from there on are checked too.
    const qint64 oldFrom = changedNs(info) == step.changedNs ? step.done : step.end;
    const auto oldTail = [&] {
        return oldFrom >= oldSize || sameBytes(file, oldFrom, copy, header.dataOffset + oldFrom, oldSize - oldFrom);
    };
    const auto newTail = [&] { return newSize <= oldSize || hasCrc(file, oldSize, newSize - oldSize, step.tailCrc); };
    switch (step.phase) {
    case 0:
        if (size == oldSize && (changedNs(info) == step.changedNs || sameBytes(file, 0, copy, header.dataOffset, oldSize)))
            return FileState::Untouched;
        return FileState::Other;
    case 1:
        // Past the old end, up to the piece in flight; the old bytes intact.
        if (size >= step.done && size <= std::max(step.end, oldSize) && sameBytes(file, 0, copy, header.dataOffset, oldSize)
            && hasCrc(file, oldSize, step.done - oldSize, step.crc))
            return FileState::Torn;
        return FileState::Other;
    case 2:
        // New bytes up to the piece in flight, old ones after it, and the new
        // ones past the old end.
        if (size == std::max(oldSize, newSize) && hasCrc(file, 0, step.done, step.crc) && oldTail() && newTail())
            return FileState::Torn;
        return FileState::Other;
    case 4:
        // Put back, perhaps not yet durable: putting it back again is safe.
        // Cut short while putting back, it is in no state known for sure.
        return size == oldSize && sameBytes(file, 0, copy, header.dataOffset, oldSize) ? FileState::Torn
                                                                                       : FileState::Other;
    default:
        if (step.done != common || !hasCrc(file, 0, common, step.crc) || !newTail())
            return FileState::Other;
        if (size == newSize)
            return FileState::Whole;
        // Not cut to its new length yet: the old bytes past it are still there.
        return size == oldSize && sameBytes(file, newSize, copy, header.dataOffset + newSize, oldSize - newSize)
            ? FileState::Torn
            : FileState::Other;
    }
}

// Keeps a copy's old bytes as a plain file beside it, named after the file,
// and removes the copy: it can no longer be put back. Returns the plain
// file's path, or the copy's when that cannot be made.
QString keepOldBytes(int folder, const QByteArray &copyName, int copy, const BackupHeader &header)
{
    const QString folderPath = recoveryFolderPath();
    const QByteArray fileName = splitPath(header.path).name.right(160);
    QByteArray name;
    FileDescriptor plain = createUnique(folder, "old-", "-" + fileName, O_WRONLY, 0600, name);
    if (!plain.isOpen() || copyRange(copy, header.dataOffset, plain.get(), 0, header.size) != CopyStatus::Copied
        || ::fdatasync(plain.get()) != 0 || !plain.close()) {
        if (!name.isEmpty())
            ::unlinkat(folder, name.constData(), 0);
        return folderPath + u'/' + QFile::decodeName(copyName);
    }
    ::unlinkat(folder, copyName.constData(), 0);
    return folderPath + u'/' + QFile::decodeName(name);
}

// Removes the temporaries that the notes of programs no longer running name,
// and the notes. Only a regular file with the save's own prefix goes, and only
// the very file noted once its inode was. Its owner may be another user: a
// save gives the new file the old one's owner before writing it.
void removeStaleTemporaries(int folder, const QStringList &notes)
{
    for (const QString &note : notes) {
        const QByteArray entry = QFile::encodeName(note);
        FileDescriptor fd(::openat(folder, entry.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.isOpen())
            continue;
        const QByteArray text = readAt(fd.get(), 0, 8192);
        if (!text.startsWith(kTemporaryMagic))
            continue;
        HeaderLines lines(text, qsizetype(sizeof kTemporaryMagic) - 1);
        QByteArray pid, boot, pathLength;
        const bool read = lines.field("pid", pid) && lines.field("boot", boot) && lines.field("path", pathLength);
        if (read && isRunningHere(pid.toLongLong(), boot))
            continue;
        const qsizetype length = pathLength.toLongLong();
        const QByteArray temporary = text.mid(lines.position(), length);
        const SplitPath split = splitPath(temporary);
        QByteArray inode;
        lines.moveTo(lines.position() + length + 1);
        const bool knownInode = lines.field("inode", inode);
        if (read && length > 0 && temporary.size() == length && split.name.startsWith(kTemporaryPrefix)) {
            FileDescriptor where = openBeneathRoot(split.folder, O_RDONLY | O_DIRECTORY);
            struct stat info {};
            if (where.isOpen() && ::fstatat(where.get(), split.name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISREG(info.st_mode) && (!knownInode || inode.toULongLong() == quint64(info.st_ino)))
                ::unlinkat(where.get(), split.name.constData(), 0);
        }
        ::unlinkat(folder, entry.constData(), 0);
    }
}

} // namespace

QStringList repairInterruptedSaves(std::vector<KeptSaveCopy> *kept)
{
    QStringList repaired;
    PrivateFolder recovery = openExistingPrivateFolder(recoveryFolderPath());
    if (recovery.status != FolderStatus::Opened)
        return repaired;
    FileDescriptor folder(recovery.fd);
    const QDir listing(recoveryFolderPath());
    removeStaleTemporaries(folder.get(), listing.entryList({QStringLiteral("temp-*.orvane")}, QDir::Files | QDir::Hidden));
    const QStringList names = listing.entryList({QStringLiteral("save-*.orvane")}, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        const QByteArray entry = QFile::encodeName(name);
        FileDescriptor backup(::openat(folder.get(), entry.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!backup.isOpen())
            continue;
        BackupHeader header;
        struct stat copy {};
        const BackupRead read = readBackupHeader(backup.get(), header);
        // Another version's copy is left to it.
        if (read == BackupRead::OtherVersion)
            continue;
        // A copy cut short while it was made: the file was not touched yet,
        // as its rewrite starts only once the copy is whole.
        if (read == BackupRead::Torn || ::fstat(backup.get(), &copy) != 0
            || copy.st_size < header.dataOffset + header.size) {
            if (header.pid == 0 || !isRunningHere(header.pid, header.boot))
                ::unlinkat(folder.get(), entry.constData(), 0);
            continue;
        }
        if (isRunningHere(header.pid, header.boot))
            continue;
        FileDescriptor file = openBeneathRoot(header.path, O_RDWR);
        struct stat info {};
        const QString path = QFile::decodeName(header.path);
        // Renamed, removed, or on a share not mounted now: the copy waits
        // for the file to be found again.
        if (!file.isOpen() || ::fstat(file.get(), &info) != 0 || quint64(info.st_dev) != header.device
            || quint64(info.st_ino) != header.inode) {
            if (kept)
                kept->push_back({path, recoveryFolderPath() + u'/' + name, KeptSaveCopy::Why::FileMissing});
            continue;
        }
        switch (stateOf(file.get(), backup.get(), header)) {
        case FileState::Untouched:
        case FileState::Whole:
            ::unlinkat(folder.get(), entry.constData(), 0);
            break;
        case FileState::Torn:
            // Tried again at the next start when it fails.
            if (restoreFromBackup(file.get(), backup.get(), header)) {
                ::unlinkat(folder.get(), entry.constData(), 0);
                repaired.append(path);
            }
            break;
        case FileState::Other: {
            const QString where = keepOldBytes(folder.get(), entry, backup.get(), header);
            if (kept)
                kept->push_back({path, where, KeptSaveCopy::Why::FileChanged});
            break;
        }
        }
    }
    return repaired;
}
