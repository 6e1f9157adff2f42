#include "textfile.h"

#include "posixfile.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

LoadResult loadFailure(const QString &path, LoadStatus status, const QString &reason)
{
    LoadResult result;
    result.status = status;
    result.path = path;
    result.reason = reason;
    return result;
}

} // namespace

LoadResult loadFileBytes(const QString &path)
{
    // O_NONBLOCK so that opening a FIFO never waits for a writer; fstat on the
    // open descriptor then decides, so nothing can be swapped in between.
    FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        return loadFailure(path, LoadStatus::Failed, systemReason(errno));

    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return loadFailure(path, LoadStatus::Failed, systemReason(errno));
    if (!S_ISREG(info.st_mode))
        return loadFailure(path, LoadStatus::NotRegularFile, QStringLiteral("not a regular file"));
    if (info.st_size > kMaxFileSize)
        return loadFailure(path, LoadStatus::TooLarge, QStringLiteral("file too large"));

    // One byte more than the file holds, so that the read finding its end
    // needs no room made: growing a large buffer may copy it.
    QByteArray bytes(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    qsizetype used = 0;
    for (;;) {
        if (used == bytes.size()) {
            // The file grew since fstat: keep reading up to the limit.
            if (bytes.size() >= kMaxFileSize)
                return loadFailure(path, LoadStatus::TooLarge, QStringLiteral("file too large"));
            bytes.resize(std::max<qsizetype>(bytes.size() * 2, 4096));
        }
        const ssize_t got = ::read(fd.get(), bytes.data() + used, size_t(bytes.size() - used));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return loadFailure(path, LoadStatus::Failed, systemReason(errno));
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

namespace {

SaveResult saveOutcome(const QString &path, SaveStatus status, const QString &reason = {})
{
    SaveResult result;
    result.status = status;
    result.path = path;
    result.reason = reason;
    return result;
}

// QSaveFile names its temporary file "<name>.XXXXXX": beside a name near the
// file system's limit that name cannot exist.
bool leavesNoRoomForTemporaryName(const QString &path)
{
    return QFile::encodeName(QFileInfo(path).fileName()).size() + 7 > NAME_MAX;
}

// The same atomic replacement as QSaveFile, through a short temporary name.
SaveResult saveThroughShortTemporary(const QString &path, const QString &resolved, const QByteArray &bytes)
{
    const QFileInfo existing(resolved);
    QTemporaryFile temporary(existing.absolutePath() + QStringLiteral("/.orvane-save-XXXXXX"));
    if (!temporary.open())
        return saveOutcome(path, SaveStatus::CannotCreate, temporary.errorString());
    mode_t mode = 0666;
    if (existing.exists()) {
        struct stat info {};
        if (::stat(QFile::encodeName(resolved).constData(), &info) == 0)
            mode = info.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    if (::fchmod(temporary.handle(), mode) != 0)
        return saveOutcome(path, SaveStatus::CannotCreate, systemReason(errno));
    if (temporary.write(bytes) != bytes.size() || !temporary.flush() || ::fdatasync(temporary.handle()) != 0)
        return saveOutcome(path, SaveStatus::WriteFailed, temporary.errorString());
    if (::rename(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(resolved).constData()) != 0)
        return saveOutcome(path, SaveStatus::WriteFailed, systemReason(errno));
    temporary.setAutoRemove(false);
    return saveOutcome(path, SaveStatus::Written);
}

} // namespace

SaveResult saveFileBytes(const QString &path, const QByteArray &bytes)
{
    // A directory, device or FIFO is never replaced by a file of ours.
    const QFileInfo target(path);
    if (target.exists() && !target.isFile())
        return saveOutcome(path, SaveStatus::CannotCreate, QStringLiteral("not a regular file"));

    const QString resolved = target.exists() ? target.canonicalFilePath() : target.absoluteFilePath();
    const bool folderWritable = QFileInfo(QFileInfo(resolved).absolutePath()).isWritable();
    if (folderWritable && leavesNoRoomForTemporaryName(resolved))
        return saveThroughShortTemporary(path, resolved, bytes);

    // Writing in place is not atomic: only for a file we may write in a folder
    // where no temporary file can be made.
    QSaveFile file(path);
    file.setDirectWriteFallback(target.exists() && target.isWritable() && !folderWritable);
    if (!file.open(QIODevice::WriteOnly))
        return saveOutcome(path, SaveStatus::CannotCreate, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.commit())
        return saveOutcome(path, SaveStatus::WriteFailed, file.errorString());
    return saveOutcome(path, SaveStatus::Written);
}
