#include "previewfile.h"

#include "posixfile.h"
#include "privatefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kPreviewFileName[] = "rozazuda.html";

PreviewResult outcome(const QString &path, PreviewStatus status, const QString &reason)
{
    PreviewResult result;
    result.status = status;
    result.path = path;
    result.reason = reason;
    return result;
}

// Made when the shared temporary folder's per-user name was taken by someone
// else; kept for the rest of the session so every preview lands in one place.
struct SessionFolder {
    QString taken;  // the shared folder's name it stands in for
    QString folder;
};

SessionFolder &sessionFolder()
{
    static SessionFolder folder;
    return folder;
}

bool runtimeFolderUsable(const QString &runtime)
{
    return !runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir();
}

QString sharedTemporaryFolder()
{
    return QDir::cleanPath(QDir::tempPath() + QStringLiteral("/orvane-html-") + QString::number(::geteuid()));
}

} // namespace

QString previewFolderPath()
{
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (runtimeFolderUsable(runtime))
        return QDir::cleanPath(runtime + QStringLiteral("/orvane-html"));
    const QString shared = sharedTemporaryFolder();
    return sessionFolder().taken == shared ? sessionFolder().folder : shared;
}

QString previewFilePath()
{
    return previewFolderPath() + QLatin1Char('/') + QLatin1String(kPreviewFileName);
}

// QSaveFile works by path, so a folder swapped between our check and its
// write would be followed. Everything here happens relative to a descriptor
// of the checked folder instead: the temporary file is made with O_EXCL and
// O_NOFOLLOW inside it, and renameat replaces the preview file's entry, never
// what a link there points to.
PreviewResult writePreviewFile(const QByteArray &bytes)
{
    const QString folder = previewFolderPath();
    const QString path = folder + QLatin1Char('/') + QLatin1String(kPreviewFileName);

    PrivateFolder opened = openPrivateFolder(folder);
    // In the shared temporary folder anyone may take our name first: a fresh
    // folder with a random name is ours for certain.
    if (opened.status == FolderStatus::Refused && folder == sharedTemporaryFolder()) {
        QByteArray pattern = QFile::encodeName(folder) + "-XXXXXX";
        if (::mkdtemp(pattern.data())) {
            sessionFolder() = {folder, QFile::decodeName(pattern)};
            return writePreviewFile(bytes);
        }
    }
    if (opened.status != FolderStatus::Opened)
        return outcome(path, opened.status == FolderStatus::Refused ? PreviewStatus::Refused : PreviewStatus::Failed,
                       opened.reason);
    FileDescriptor dir(opened.fd);

    // The rename would replace a link safely, but a link here was planted by
    // someone or something we do not know: leave it alone and say so.
    struct stat existing {};
    if (::fstatat(dir.get(), kPreviewFileName, &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(existing.st_mode))
            return outcome(path, PreviewStatus::Refused, QStringLiteral("the preview file is a symbolic link"));
        if (!S_ISREG(existing.st_mode))
            return outcome(path, PreviewStatus::Refused, QStringLiteral("the preview file is not a regular file"));
    } else if (errno != ENOENT) {
        return outcome(path, PreviewStatus::Failed, systemReason(errno));
    }

    QByteArray tempName;
    FileDescriptor temp = createUnique(dir.get(), ".rozazuda-", ".tmp", O_WRONLY, 0600, tempName);
    if (!temp.isOpen())
        return outcome(path, PreviewStatus::Failed, systemReason(errno));

    // No fsync, unlike a saved document: the preview is thrown away and only
    // has to appear whole, which the rename guarantees.
    if (!writeAll(temp.get(), bytes.constData(), bytes.size(), 0) || !temp.close()
        || ::renameat(dir.get(), tempName.constData(), dir.get(), kPreviewFileName) != 0) {
        const int error = errno;
        ::unlinkat(dir.get(), tempName.constData(), 0);
        return outcome(path, PreviewStatus::Failed, systemReason(error));
    }
    return outcome(path, PreviewStatus::Written, QString());
}

namespace {

// Where the tag named `name` (lower case, without "<") first starts, in any
// case, as a whole tag name; -1 when there is none.
qsizetype findTag(const QByteArray &bytes, QByteArrayView name)
{
    const QByteArray lower = bytes.toLower();
    for (qsizetype at = lower.indexOf('<' + name.toByteArray()); at >= 0;
         at = lower.indexOf('<' + name.toByteArray(), at + 1)) {
        const qsizetype after = at + 1 + name.size();
        if (after == lower.size())
            return -1;
        const char next = lower.at(after);
        if (next == '>' || next == '/' || next == ' ' || next == '\t' || next == '\r' || next == '\n' || next == '\f')
            return at;
    }
    return -1;
}

} // namespace

QByteArray previewCopy(const QByteArray &bytes, const QString &documentPath)
{
    if (documentPath.isEmpty() || findTag(bytes, "base") >= 0)
        return bytes;
    // Percent-encoded, so the address is ASCII in any encoding; "&" is the
    // one character left that HTML would read as markup.
    QByteArray href = QUrl::fromLocalFile(QFileInfo(documentPath).absolutePath() + u'/').toEncoded();
    href.replace('&', "&amp;");
    const QByteArray base = "<base href=\"" + href + "\">";
    const qsizetype head = findTag(bytes, "head");
    const qsizetype headEnd = head < 0 ? -1 : bytes.indexOf('>', head);
    QByteArray copy = bytes;
    copy.insert(headEnd < 0 ? 0 : headEnd + 1, base);
    return copy;
}
