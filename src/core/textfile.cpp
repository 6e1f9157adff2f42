#include "textfile.h"

#include "posixfile.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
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

    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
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

SaveResult saveFileBytes(const QString &path, const QByteArray &bytes)
{
    SaveResult result;
    result.path = path;

    // A directory, device or FIFO is never replaced by a file of ours.
    const QFileInfo target(path);
    if (target.exists() && !target.isFile()) {
        result.status = SaveStatus::CannotCreate;
        result.reason = QStringLiteral("not a regular file");
        return result;
    }

    // Writing in place is not atomic: only for a file we may write in a folder
    // where no temporary file can be made.
    const QString resolved = target.exists() ? target.canonicalFilePath() : target.absoluteFilePath();
    const bool folderWritable = QFileInfo(QFileInfo(resolved).absolutePath()).isWritable();
    QSaveFile file(path);
    file.setDirectWriteFallback(target.exists() && target.isWritable() && !folderWritable);
    if (!file.open(QIODevice::WriteOnly)) {
        result.status = SaveStatus::CannotCreate;
        result.reason = file.errorString();
        return result;
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        result.status = SaveStatus::WriteFailed;
        result.reason = file.errorString();
        return result;
    }
    result.status = SaveStatus::Written;
    return result;
}
