#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

// The texts the user sees when something fails.
namespace Messages {
QString cannotOpenFile(const QString &path);
QString cannotCreateFile(const QString &path);
// A file bigger than the editor can take in now, `limit` bytes.
QString fileTooLarge(const QString &path, qint64 limit);
QString failedToSaveStream();
// The system's words for an errno value, shown under a message as its reason;
// empty for 0.
QString errorReason(int error);
// A file whose in-place save was interrupted, found and put back at start.
QString saveRepaired(const QString &path);
// A file whose in-place save was interrupted is not at its path now: the copy
// of its old bytes at `copy` waits for it.
QString saveCopyWaiting(const QString &path, const QString &copy);
// A file whose in-place save was interrupted was changed since: it was left
// as it is, and its old bytes are kept at `copy`.
QString saveCopyKept(const QString &path, const QString &copy);
// No program could be started to show the preview file at `path`.
QString noBrowser(const QString &path);
QString saveChanges(const QString &fileName);
// The question on `count` documents whose program ended without saving them.
QString recoverDocuments(int count);
// A journal whose text needs more memory than `limit` bytes allows, kept at
// `keptAt`.
QString recoveryTooLarge(const QString &document, qint64 limit, const QString &keptAt);
// A journal that could not be read; `reason` may be empty.
QString journalUnreadable(const QString &document, const QString &journal, const QString &reason);
// The end of a list of journals cut short: `count` more, all in `folder`.
QString moreJournals(int count, const QString &folder);
// A journal's file, or the recovery folder, cannot be written: editing goes
// on without a journal.
QString recoveryOff(const QString &file, const QString &reason);
QString changedOnDisk(const QString &fileName);
QString goneFromDisk(const QString &fileName);
QString saveOverChanged(const QString &fileName);
QString saveOverGone(const QString &fileName);
// The file was a regular file and is now a symbolic link to `target`.
QString saveOverLink(const QString &fileName, const QString &target);
// The window's file exists but was never read into it.
QString replaceNotOpened(const QString &fileName);
// A recent file or folder, or a document of the last session, that is no
// longer there.
QString recentGone(const QString &path);
// Said above the list of such documents.
QString sessionFilesGone();
// The error box's text: a full stop is added when the message's last
// character sorts after ".".
QString errorBoxText(const QString &message);
} // namespace Messages

// A failure the user is told about; the application shows it in the error box
// once per event, with the system's reason under the message when it has one.
class UserError : public std::runtime_error {
public:
    explicit UserError(const QString &message, const QString &reason = QString());
    QString message() const { return message_; }
    QString reason() const { return reason_; }

private:
    QString message_;
    QString reason_;
};
