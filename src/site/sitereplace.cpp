/*
 * Rewrites files that are not open in a window, and can put their old bytes back. For each file
 * the bytes are read again and compared with what the search saw, the matches are replaced in
 * memory, the old bytes are kept as a copy, and only then is the file saved. ReplaceUndo numbers
 * the copies: keep comes first, then written on success or drop on failure, and undo restores only
 * what was marked written. Its list and the opening of its folder are guarded by one mutex, while
 * copying, reading and saving files run outside it.
 */
#include "sitereplace.h"

#include "messages.h"
#include "privatefolder.h"
#include "textdocument.h"
#include "textfile.h"
#include "textreplace.h"

#include <QFile>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace {

// The process id follows, as in "replaced-4711", which lets a later process tell whose folder it
// is.
const QByteArray kFolderPrefix = "replaced-";

// Removes a folder of copies and what is in it, relative to `parent`.
void removeCopyFolder(int parent, const char *name)
{
    // O_NOFOLLOW refuses a symbolic link in the folder's place, so nothing is deleted in a folder
    // it points to.
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    // From here the listing owns fd and closedir closes it, so the files must be unlinked inside
    // this block. When fdopendir fails, fd is still ours to close.
    if (DIR *listing = ::fdopendir(fd)) {
        while (const dirent *entry = ::readdir(listing)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                ::unlinkat(fd, entry->d_name, 0);
        }
        ::closedir(listing);
    } else {
        ::close(fd);
    }
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

// The folders of copies that processes no longer running left behind.
void removeLeftFolders(int recovery)
{
    // closedir closes the descriptor it was given. The duplicate takes that, and `recovery` stays
    // open for the removals below and for the caller.
    const int fd = ::dup(recovery);
    DIR *listing = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!listing) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    // Names are gathered first and the folders removed once the listing is closed, so the folder
    // does not change while it is being read.
    std::vector<QByteArray> left;
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        bool number = false;
        const qint64 pid = name.startsWith(kFolderPrefix) ? name.mid(kFolderPrefix.size()).toLongLong(&number) : 0;
        // "replaced-4711" gives 4711 and is removed if no such process runs. A name without the
        // prefix, or with something other than a number after it, leaves `number` false and is not
        // touched.
        if (number && pid != ::getpid() && !isProcessAlive(pid))
            left.push_back(name);
    }
    ::closedir(listing);
    for (const QByteArray &name : left)
        removeCopyFolder(recovery, name.constData());
}

} // namespace

QString outcomeText(const ReplaceOutcome &outcome)
{
    QString text;
    // Only Failed leaves the switch by break and gets the detail and the system's reason added;
    // the other outcomes are complete as they stand.
    switch (outcome.status) {
    case ReplaceStatus::Replaced:
        return outcome.replaced == 1 ? QStringLiteral("1 replaced")
                                     : QStringLiteral("%1 replaced").arg(outcome.replaced);
    case ReplaceStatus::Restored:
        return QStringLiteral("put back as it was");
    case ReplaceStatus::ChangedSince:
        return QStringLiteral("changed since it was searched: left as it is");
    case ReplaceStatus::Vanished:
        return QStringLiteral("no longer there");
    case ReplaceStatus::NowOpen:
        return QStringLiteral("opened in a window since it was searched: left as it is");
    case ReplaceStatus::Failed:
        text = QStringLiteral("not written, left as it was");
        break;
    }
    if (!outcome.detail.isEmpty())
        text += QStringLiteral(": ") + outcome.detail;
    // An error of 0 means there is no system reason to give.
    if (outcome.error)
        text += QStringLiteral(": ") + systemReason(outcome.error);
    return text;
}

// Nothing is created on disk yet: the folder is made by the first keep.
ReplaceUndo::ReplaceUndo(QString recoveryFolder)
    : recoveryFolder_(recoveryFolder.isEmpty() ? recoveryFolderPath() : std::move(recoveryFolder))
{
}

ReplaceUndo::~ReplaceUndo()
{
    // The copies go first, then this process's folder, which is removed by name relative to the
    // recovery folder. That one is opened only if it exists, so leaving does not create it.
    clear();
    if (folder_.isOpen()) {
        folder_.close();
        PrivateFolder recovery = openExistingPrivateFolder(recoveryFolder_);
        const FileDescriptor parent(recovery.status == FolderStatus::Opened ? recovery.fd : -1);
        if (parent.isOpen())
            removeCopyFolder(parent.get(), (kFolderPrefix + QByteArray::number(::getpid())).constData());
    }
}

bool ReplaceUndo::openFolder(int &error, QString &detail)
{
    // Made once and then reused. The caller holds mutex_, so two threads cannot both make it.
    if (folder_.isOpen())
        return true;
    PrivateFolder recovery = openPrivateFolder(recoveryFolder_);
    const FileDescriptor parent(recovery.status == FolderStatus::Opened ? recovery.fd : -1);
    if (!parent.isOpen()) {
        detail = QStringLiteral("no copy for the undo could be kept in %1 (%2)").arg(recoveryFolder_, recovery.reason);
        return false;
    }
    removeLeftFolders(parent.get());
    const QByteArray name = kFolderPrefix + QByteArray::number(::getpid());
    folderPath_ = recoveryFolder_ + u'/' + QString::fromLatin1(name);
    PrivateFolder own = openPrivateFolder(folderPath_);
    if (own.status != FolderStatus::Opened) {
        error = errno;
        detail = QStringLiteral("no copy for the undo could be kept in %1 (%2)").arg(folderPath_, own.reason);
        return false;
    }
    // Set last: after a failure above folder_ is still closed, and the next keep tries again.
    folder_ = FileDescriptor(own.fd);
    return true;
}

std::optional<std::size_t> ReplaceUndo::keep(const QString &path, const QByteArray &old, int &error, QString &detail)
{
    QByteArray name;
    {
        // Held only while the folder is opened. Several threads can then write their copies at the
        // same time, each under its own unique name.
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!openFolder(error, detail))
            return std::nullopt;
    }
    FileDescriptor copy = createUnique(folder_.get(), "old-", {}, O_WRONLY | O_CLOEXEC, 0600, name);
    // A copy counts only once it is written in full, flushed to disk and closed without error,
    // because the original is overwritten on the strength of it.
    if (!copy.isOpen() || !writeAll(copy.get(), old.constData(), old.size(), 0) || ::fsync(copy.get()) != 0 ||
        !copy.close()) {
        // Taken before unlinkat, which could change errno.
        error = errno;
        detail = QStringLiteral("no copy for the undo could be kept in %1").arg(folderPath_);
        if (!name.isEmpty())
            ::unlinkat(folder_.get(), name.constData(), 0);
        return std::nullopt;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    kept_.push_back({path, name, {}, 0, false});
    // Read under the same lock as the push, so that another thread's copy cannot slip in between.
    // The number is a position in kept_ and holds until clear.
    return kept_.size() - 1;
}

bool ReplaceUndo::isEmpty() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // A copy whose file has not been saved yet, or was dropped, does not count.
    return std::none_of(kept_.begin(), kept_.end(), [](const Kept &kept) { return kept.written; });
}

void ReplaceUndo::written(std::size_t copy, const FileIdentity &identity, quint64 digest)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // `copy` must come from keep, with no clear since then.
    kept_[copy].identity = identity;
    kept_[copy].digest = digest;
    kept_[copy].written = true;
}

void ReplaceUndo::drop(std::size_t copy)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    removeCopy(kept_[copy]);
    // The entry itself stays, as erasing it would shift the numbers other threads hold. Its
    // `written` is still false, so undo passes over it.
    kept_[copy].copyName.clear();
}

void ReplaceUndo::removeCopy(const Kept &kept)
{
    // Does not lock: drop and clear call it with mutex_ already held.
    if (folder_.isOpen() && !kept.copyName.isEmpty())
        ::unlinkat(folder_.get(), kept.copyName.constData(), 0);
}

void ReplaceUndo::clear()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const Kept &kept : kept_)
        removeCopy(kept);
    // The folder stays open and serves the next replace.
    kept_.clear();
}

std::vector<ReplaceOutcome> ReplaceUndo::undo()
{
    std::vector<ReplaceOutcome> outcomes;
    std::vector<Kept> kept;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Works on its own list, so that the lock is not held while files are read and saved.
        kept = kept_;
    }
    // Newest first, the reverse of the order in which the copies were kept.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        if (!it->written)
            continue;
        ReplaceOutcome outcome;
        outcome.path = it->path;
        const FileBytes now = readFileBytes(QFile::encodeName(it->path).toStdString(),
                                            std::numeric_limits<qint64>::max());
        if (now.status == FileBytes::Status::Missing) {
            outcome.status = ReplaceStatus::Vanished;
        } else if (now.status != FileBytes::Status::Read || now.identity != it->identity ||
                   bytesDigest(now.bytes) != it->digest) {
            // Bytes that were read but differ from what the replace wrote are someone's later
            // change, which is left alone. Any other status means the file could not be read, so
            // nothing is known of its content.
            outcome.status = now.status == FileBytes::Status::Read ? ReplaceStatus::ChangedSince : ReplaceStatus::Failed;
            outcome.error = now.error;
        } else {
            const FileDescriptor copy(::openat(folder_.get(), it->copyName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            struct stat info {};
            QByteArray old;
            if (copy.isOpen() && ::fstat(copy.get(), &info) == 0) {
                old = QByteArray(qsizetype(info.st_size), Qt::Uninitialized);
                if (!readExactly(copy.get(), old.data(), old.size(), 0))
                    old.clear();
            }
            if (!copy.isOpen() || old.size() != qsizetype(info.st_size)) {
                outcome.status = ReplaceStatus::Failed;
                outcome.error = errno;
                outcome.detail = QStringLiteral("its copy in %1 could not be read").arg(folderPath_);
            } else {
                const SaveResult saved = saveFileBytes(it->path, old);
                outcome.status = saved.status == SaveStatus::Written ? ReplaceStatus::Restored : ReplaceStatus::Failed;
                outcome.error = saved.error;
            }
        }
        outcomes.push_back(outcome);
    }
    // Outside the locked block above, since clear takes the same mutex.
    clear();
    return outcomes;
}

ReplaceOutcome replaceInClosedFile(const SiteFileHits &file, const std::vector<TextMatch> &matches,
                                   const SiteSearch &search, ReplaceUndo &undo)
{
    // The status starts as Failed, so the early returns that set only an error or a detail report
    // a failure.
    ReplaceOutcome outcome;
    outcome.path = file.path;
    if (namesUnreachableFile(file.path)) {
        outcome.detail = QStringLiteral("its name is not valid UTF-8, which a save cannot reach");
        return outcome;
    }
    // A file grown past its size then has changed: it is not read.
    FileBytes now = readFileBytes(QFile::encodeName(file.path).toStdString(), file.identity.size);
    if (now.status == FileBytes::Status::Missing) {
        outcome.status = ReplaceStatus::Vanished;
        return outcome;
    }
    if (now.status == FileBytes::Status::TooLarge) {
        outcome.status = ReplaceStatus::ChangedSince;
        return outcome;
    }
    if (now.status != FileBytes::Status::Read) {
        outcome.error = now.error;
        return outcome;
    }
    // The matches are positions in the bytes the search read. In changed bytes they could fall on
    // other text, so any difference stops the replace.
    if (now.identity != file.identity || bytesDigest(now.bytes) != file.digest) {
        outcome.status = ReplaceStatus::ChangedSince;
        return outcome;
    }
    // With no match checked the result is "0 replaced", and neither a copy nor a save is made.
    if (matches.empty()) {
        outcome.status = ReplaceStatus::Replaced;
        return outcome;
    }

    TextDocument document;
    document.load(now.bytes);
    // The pattern has to be the one for the encoding this file was loaded in, as the matches are
    // applied to its bytes.
    const TextSearch &pattern = search.forEncoding(document.buffer().encoding());
    document.beginReplacing(replacementsOf(pattern, document.gatheredBytes(), matches,
                                           document.buffer().storable(search.query().replacement)));
    // The largest possible limit, so that the replacing is done in this one call.
    document.continueReplacing(std::numeric_limits<qsizetype>::max());

    // Before the save: without a copy the file is not touched, and keep has already filled in the
    // error and detail.
    const std::optional<std::size_t> copy = undo.keep(file.path, now.bytes, outcome.error, outcome.detail);
    if (!copy)
        return outcome;
    const QByteArray written = document.buffer().fileBytes();
    const SaveResult saved = saveFileBytes(file.path, written);
    if (saved.status != SaveStatus::Written) {
        // The save failed, so there is nothing for the undo to put back from this copy.
        undo.drop(*copy);
        outcome.error = saved.error;
        return outcome;
    }
    // The identity is taken after the save, since undo compares it with the file the save left.
    // The digest is of the very bytes saved.
    undo.written(*copy, fileIdentity(file.path), bytesDigest(written));
    outcome.status = ReplaceStatus::Replaced;
    outcome.replaced = qsizetype(matches.size());
    return outcome;
}
