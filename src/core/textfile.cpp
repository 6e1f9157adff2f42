#include "textfile.h"

#include "headerlines.h"
#include "posixfile.h"
#include "privatefolder.h"
#include "workers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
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
constexpr unsigned kReadThreads = 4;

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

// A new file beside the target, renamed over it once it is whole and on disk.
// `fallBack` is set when this cannot be done without changing what the old
// file was (owner, attributes, links) or the folder refuses: the caller then
// writes in place. Nothing has changed on disk in that case.
SaveResult replaceFile(const QString &path, const QByteArray &target, const struct stat *existing,
                       const SaveSource &source, bool &fallBack)
{
    fallBack = false;
    const SplitPath split = splitPath(target);
    FileDescriptor folder(::open(split.folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen()) {
        fallBack = existing != nullptr;
        return saveOutcome(path, SaveStatus::CannotCreate, errno);
    }

    // A short name of our own: one made from the file's name may not fit
    // beside a name near the file system's limit.
    QByteArray temporaryName;
    FileDescriptor temporary = createUnique(folder.get(), ".orvane-save-", "", O_WRONLY, 0600, temporaryName);
    if (!temporary.isOpen()) {
        fallBack = existing != nullptr && (errno == EACCES || errno == EPERM || errno == EROFS);
        return saveOutcome(path, SaveStatus::CannotCreate, errno);
    }
    const auto abandon = [&](SaveStatus status) {
        const int error = errno;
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

// The copy of a file's old bytes while it is rewritten in place, in the
// recovery folder. A file "save-<random>.orvane" holds, in this order:
//   "orvane-html in-place save 1\n"          the format and its version
//   "pid <n>\n" "boot <id>\n"                the saving program, to tell it alive
//   "device <n>\n" "inode <n>\n"             the file being rewritten
//   "size <n>\n"                             the old bytes' count
//   "path <n>\n" <n bytes of path> "\n"      where it is
//   <the old bytes>
// It is made durable before the file changes and removed when the save is
// done or undone; one found later belongs to a save that was cut short.
constexpr char kBackupMagic[] = "orvane-html in-place save 1\n";


struct BackupHeader {
    qint64 pid = 0;
    QByteArray boot;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    QByteArray path;
    qint64 dataOffset = 0;
};

QByteArray backupHeader(const BackupHeader &header)
{
    return kBackupMagic + ("pid " + QByteArray::number(header.pid) + '\n') + ("boot " + header.boot + '\n')
        + ("device " + QByteArray::number(header.device) + '\n') + ("inode " + QByteArray::number(header.inode) + '\n')
        + ("size " + QByteArray::number(header.size) + '\n')
        + ("path " + QByteArray::number(header.path.size()) + '\n') + header.path + '\n';
}

// Reads a header back; false for anything that is not one whole.
bool readBackupHeader(int fd, BackupHeader &header)
{
    QByteArray start(8192, Qt::Uninitialized);
    const ssize_t got = ::pread(fd, start.data(), std::size_t(start.size()), 0);
    if (got <= 0)
        return false;
    start.truncate(got);
    if (!start.startsWith(kBackupMagic))
        return false;
    HeaderLines lines(start, qsizetype(sizeof kBackupMagic) - 1);
    QByteArray pid, device, inode, size, pathLength;
    if (!lines.field("pid", pid) || !lines.field("boot", header.boot) || !lines.field("device", device)
        || !lines.field("inode", inode) || !lines.field("size", size) || !lines.field("path", pathLength))
        return false;
    const qsizetype at = lines.position();
    bool ok[5] = {};
    header.pid = pid.toLongLong(&ok[0]);
    header.device = device.toULongLong(&ok[1]);
    header.inode = inode.toULongLong(&ok[2]);
    header.size = size.toLongLong(&ok[3]);
    const qsizetype length = pathLength.toLongLong(&ok[4]);
    if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) || length <= 0
        || at + length >= start.size() || start.at(at + length) != '\n')
        return false;
    header.path = start.mid(at, length);
    header.dataOffset = at + length + 1;
    return true;
}

// Writes the old bytes back over a file rewritten in place.
bool restoreFromBackup(int file, int backup, const BackupHeader &header)
{
    return copyRange(backup, header.dataOffset, file, 0, header.size) == CopyStatus::Copied
        && ::ftruncate(file, off_t(header.size)) == 0 && ::fdatasync(file) == 0;
}

class InPlaceBackup {
public:
    // Copies the file's bytes and makes the copy durable.
    bool make(int file, const struct stat &info, const QByteArray &target)
    {
        PrivateFolder recovery = openPrivateFolder(recoveryFolderPath());
        if (recovery.status != FolderStatus::Opened)
            return false;
        folder_ = FileDescriptor(recovery.fd);
        header_.pid = ::getpid();
        header_.boot = systemBootId();
        header_.device = info.st_dev;
        header_.inode = info.st_ino;
        header_.size = info.st_size;
        header_.path = target;
        const QByteArray head = backupHeader(header_);
        header_.dataOffset = head.size();
        backup_ = createUnique(folder_.get(), "save-", ".orvane", O_RDWR, 0600, name_);
        if (!backup_.isOpen())
            return false;
        if (writeAll(backup_.get(), head.constData(), head.size(), 0)
            && copyRange(file, 0, backup_.get(), head.size(), info.st_size) == CopyStatus::Copied
            && ::fdatasync(backup_.get()) == 0 && ::fsync(folder_.get()) == 0)
            return true;
        const int error = errno;
        remove();
        errno = error;
        return false;
    }
    // Puts the old bytes back; the copy stays when that fails too, for the
    // next start to try.
    void restore(int file)
    {
        if (restoreFromBackup(file, backup_.get(), header_))
            remove();
    }
    // A copy not removed stays for the next start to put back.
    void remove()
    {
        if (!backup_.isOpen())
            return;
        backup_.close();
        ::unlinkat(folder_.get(), name_.constData(), 0);
    }

private:
    FileDescriptor folder_;
    FileDescriptor backup_;
    QByteArray name_;
    BackupHeader header_;
};

// Rewrites the file itself. The part past the old end goes first, so a full
// disk or a file-size limit stops the save before any old byte changes; then
// the old bytes are overwritten and the file cut to its new length.
SaveResult writeInPlace(const QString &path, const QByteArray &target, const SaveSource &source)
{
    FileDescriptor file(::open(target.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.isOpen())
        return saveOutcome(path, SaveStatus::CannotCreate, errno);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        return saveOutcome(path, SaveStatus::CannotCreate, errno);
    if (!S_ISREG(info.st_mode))
        return saveOutcome(path, SaveStatus::CannotCreate);

    InPlaceBackup backup;
    {
        FileDescriptor reader(::open(target.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!reader.isOpen() || !backup.make(reader.get(), info, target))
            return saveOutcome(path, SaveStatus::WriteFailed, errno);
    }

    const qint64 oldSize = info.st_size;
    if (!writeRange(file.get(), source, oldSize, source.size)) {
        const int error = errno;
        // Only bytes past the old end were written: cutting them off is all
        // it takes to have the old file back.
        if (::ftruncate(file.get(), off_t(oldSize)) == 0 && ::fdatasync(file.get()) == 0)
            backup.remove();
        return saveOutcome(path, SaveStatus::WriteFailed, error);
    }
    const bool written = writeRange(file.get(), source, 0, std::min(oldSize, source.size))
        && (source.size >= oldSize || ::ftruncate(file.get(), off_t(source.size)) == 0) && ::fdatasync(file.get()) == 0;
    if (!written) {
        const int error = errno;
        backup.restore(file.get());
        return saveOutcome(path, SaveStatus::WriteFailed, error);
    }
    if (!file.close()) {
        const int error = errno;
        FileDescriptor again(::open(target.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
        if (again.isOpen())
            backup.restore(again.get());
        return saveOutcome(path, SaveStatus::WriteFailed, error);
    }
    backup.remove();
    return saveOutcome(path, SaveStatus::Written);
}

bool isRunningHere(qint64 pid, const QByteArray &boot)
{
    return boot == systemBootId() && isProcessAlive(pid);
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

    if (!exists || info.st_nlink == 1) {
        bool fallBack = false;
        const SaveResult replaced = replaceFile(path, target, exists ? &info : nullptr, source, fallBack);
        if (!fallBack)
            return replaced;
    }
    // A new file would split the hard links, or could not be given the old
    // one's owner and attributes, or could not be made or renamed there.
    return writeInPlace(path, target, source);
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

QStringList repairInterruptedSaves()
{
    QStringList repaired;
    PrivateFolder recovery = openExistingPrivateFolder(recoveryFolderPath());
    if (recovery.status != FolderStatus::Opened)
        return repaired;
    FileDescriptor folder(recovery.fd);
    const QStringList names = QDir(recoveryFolderPath()).entryList({QStringLiteral("save-*.orvane")}, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        const QByteArray entry = QFile::encodeName(name);
        FileDescriptor backup(::openat(folder.get(), entry.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (backup.get() < 0)
            continue;
        BackupHeader header;
        struct stat copy {};
        // A copy cut short while it was made: the file was not touched yet,
        // as its rewrite starts only once the copy is whole.
        if (!readBackupHeader(backup.get(), header) || ::fstat(backup.get(), &copy) != 0
            || copy.st_size < header.dataOffset + header.size) {
            if (header.pid == 0 || !isRunningHere(header.pid, header.boot))
                ::unlinkat(folder.get(), entry.constData(), 0);
            continue;
        }
        if (isRunningHere(header.pid, header.boot))
            continue;
        struct stat info {};
        FileDescriptor file(::open(header.path.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
        // Replaced or removed since: the copy no longer belongs to that file.
        const bool same = file.get() >= 0 && ::fstat(file.get(), &info) == 0 && quint64(info.st_dev) == header.device
            && quint64(info.st_ino) == header.inode;
        if (same && !restoreFromBackup(file.get(), backup.get(), header))
            continue;
        ::unlinkat(folder.get(), entry.constData(), 0);
        if (same)
            repaired.append(QFile::decodeName(header.path));
    }
    return repaired;
}
