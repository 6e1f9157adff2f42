/*
 * Makes or finds a folder and hands back a descriptor of it only after its type, owner and write
 * permissions have passed. Both entry points clean the path and end in the same check, which looks
 * at the name before opening it and at the opened folder afterwards. Each outcome travels in one
 * result: a descriptor on success, otherwise a reason.
 */
#include "privatefolder.h"

#include "posixfile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

PrivateFolder folderOutcome(FolderStatus status, const QString &reason, int fd = -1)
{
    PrivateFolder result;
    result.status = status;
    result.fd = fd;
    result.reason = reason;
    return result;
}

// Empty when the folder is safely ours.
QString unsafeFolderReason(const struct stat &info)
{
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("the folder is a symbolic link");
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("it is not a folder");
    if (info.st_uid != ::geteuid())
        return QStringLiteral("the folder belongs to another user");
    // Only write permission for group and others counts: 0755 passes, 0775 is refused.
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("others may write in the folder");
    return {};
}

PrivateFolder openChecked(const QByteArray &name)
{
    // lstat first: another user's private folder cannot even be opened, and
    // the user deserves the real reason rather than "permission denied".
    struct stat seen {};
    if (::lstat(name.constData(), &seen) != 0)
        return folderOutcome(FolderStatus::Failed, systemReason(errno));
    if (const QString unsafe = unsafeFolderReason(seen); !unsafe.isEmpty())
        return folderOutcome(FolderStatus::Refused, unsafe);

    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return folderOutcome(FolderStatus::Failed, systemReason(errno));
    // The name may have come to mean another folder since lstat, so the checks run again on what
    // the descriptor holds.
    struct stat opened {};
    QString unsafe;
    if (::fstat(fd, &opened) != 0)
        unsafe = systemReason(errno);
    else
        unsafe = unsafeFolderReason(opened);
    // The refused result carries fd -1, so the descriptor must be closed here or it would leak.
    if (!unsafe.isEmpty()) {
        ::close(fd);
        return folderOutcome(FolderStatus::Refused, unsafe);
    }
    return folderOutcome(FolderStatus::Opened, QString(), fd);
}

} // namespace

PrivateFolder openPrivateFolder(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    // Parents first: only those missing are made, each private.
    qsizetype slash = 0;
    // Searching from slash + 1 skips a leading slash: "/a/b/c" makes "/a", then "/a/b", and the
    // last part is left for after the loop.
    while ((slash = clean.indexOf(u'/', slash + 1)) > 0) {
        if (::mkdir(QFile::encodeName(clean.left(slash)).constData(), 0700) != 0 && errno != EEXIST)
            return folderOutcome(FolderStatus::Failed, systemReason(errno));
    }
    const QByteArray name = QFile::encodeName(clean);
    // EEXIST only says the name is taken, perhaps by a file or link; openChecked decides whether
    // it will do.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return folderOutcome(FolderStatus::Failed, systemReason(errno));
    return openChecked(name);
}

// Creates nothing, so a missing folder comes back as Failed from the lstat in openChecked.
PrivateFolder openExistingPrivateFolder(const QString &path)
{
    return openChecked(QFile::encodeName(QDir::cleanPath(path)));
}
