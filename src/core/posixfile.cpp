/*
 * Turns partial or interruptible POSIX calls into whole operations, and reports which file a path
 * or descriptor stands for. Transfers carry their own offsets, so a descriptor's file position is
 * neither used nor moved. copyRange falls back to pread and writeAll once the kernel declines to
 * copy. Where errno holds the cause of a failure, a caller has to read it before another system
 * call overwrites it.
 */
#include "posixfile.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <unistd.h>

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool FileDescriptor::close()
{
    // Giving up the number before closing means the destructor cannot close it a second time, even
    // after an error. An empty owner counts as success.
    const int fd = release();
    return fd < 0 || ::close(fd) == 0;
}

bool writeAll(int fd, const char *data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, std::size_t(size), off_t(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // Zero bytes for a nonzero request would loop forever if retried, and sets no errno,
            // so EIO stands in as the reason.
            if (written == 0)
                errno = EIO;
            return false;
        }
        data += written;
        size -= written;
        offset += written;
    }
    return true;
}

bool readExactly(int fd, char *data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t got = ::pread(fd, data, std::size_t(size), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = 0;
            return false;
        }
        data += got;
        size -= got;
        offset += got;
    }
    return true;
}

QByteArray readAt(int fd, qint64 offset, qint64 size)
{
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    qint64 got = 0;
    while (got < size) {
        const ssize_t done = ::pread(fd, bytes.data() + got, std::size_t(size - got), off_t(offset + got));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            break;
        got += done;
    }
    bytes.truncate(qsizetype(got));
    return bytes;
}

CopyStatus copyRange(int from, qint64 fromOffset, int to, qint64 toOffset, qint64 count,
                     const std::function<bool()> &stop)
{
    // Pieces small enough that a stop is heard soon.
    constexpr qint64 kPiece = qint64(8) << 20;
    constexpr qint64 kBuffer = qint64(1) << 20;
    off_t fromAt = off_t(fromOffset);
    off_t toAt = off_t(toOffset);
    QByteArray buffer;
    while (count > 0) {
        if (stop && stop())
            return CopyStatus::Stopped;
        const qint64 piece = std::min(count, kPiece);
        ssize_t copied = -1;
        // The buffer doubles as the mode: empty means copying in the kernel, and once sized it
        // stays in use for the rest of the call. A failed kernel copy leaves both offsets alone,
        // so the fallback resumes where it stopped. Through memory, 10 MiB takes at least ten
        // rounds, with stop asked before each.
        if (buffer.isEmpty()) {
            copied = ::copy_file_range(from, &fromAt, to, &toAt, std::size_t(piece), 0);
            // Another file system, or one that cannot: through memory.
            if (copied < 0
                && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM)) {
                buffer.resize(qsizetype(kBuffer));
                continue;
            }
        } else {
            copied = ::pread(from, buffer.data(), std::size_t(std::min(piece, kBuffer)), fromAt);
            if (copied > 0) {
                if (!writeAll(to, buffer.constData(), copied, toAt))
                    return CopyStatus::Failed;
                fromAt += copied;
                toAt += copied;
            }
        }
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied == 0)
            return CopyStatus::SourceEnded;
        if (copied < 0)
            return CopyStatus::Failed;
        count -= copied;
    }
    return CopyStatus::Copied;
}

FileDescriptor createUnique(int folder, const QByteArray &prefix, const QByteArray &suffix, int flags, mode_t mode,
                            QByteArray &name, const std::function<void(const QByteArray &)> &beforeCreate)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = prefix + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + suffix;
        if (beforeCreate)
            beforeCreate(name);
        FileDescriptor fd(::openat(folder, name.constData(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        // Only a taken name is worth another try. After sixteen, errno is still EEXIST, since
        // destroying an empty owner makes no system call.
        if (fd.isOpen() || errno != EEXIST)
            return fd;
    }
    return FileDescriptor();
}

bool isProcessAlive(qint64 pid)
{
    // Zero and negative numbers would make kill address process groups, and 4294967297 would
    // narrow to 1 in a 32-bit pid_t, so the range is checked before the cast. Signal 0 tests
    // without sending anything.
    return pid > 0 && pid <= qint64(std::numeric_limits<pid_t>::max())
        && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

FileIdentity identityOf(const struct stat &info)
{
    FileIdentity identity;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    identity.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return identity;
}

FileIdentity fileIdentity(const QString &path)
{
    struct stat info {};
    // Any failure, not just a missing file, gives the default identity with size -1.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return identityOf(info);
}

FileIdentity fileIdentity(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return {};
    return identityOf(info);
}
