/*
 * Builds the sentences shown to the user, each from its arguments alone, so the calls share no
 * state and need no order. Paths and names go in through `arg()`, with numbers turned into text
 * first so that one call fills all the places. Reasons for system errors come from `errorReason`
 * and are either worked into a sentence or carried beside it in a `UserError`. Some texts end
 * without a full stop, which `errorBoxText` can add.
 */
#include "messages.h"

#include "posixfile.h"

namespace Messages {

QString cannotOpenFile(const QString &path)
{
    return QStringLiteral("Cannot open file %1").arg(path);
}

QString cannotCreateFile(const QString &path)
{
    return QStringLiteral("Cannot create file %1").arg(path);
}

// `limit` is in bytes; the shift divides by 1048576 and rounds down, so 5000000 is shown as 4 MB
// and anything under 1048576 as 0.
QString fileTooLarge(const QString &path, qint64 limit)
{
    // One arg() call: a second would read a "%2" inside the path.
    return QStringLiteral("Cannot open file %1: it is larger than %2 MB, the most the editor can open with the memory free now")
        .arg(path, QString::number(limit >> 20));
}

QString failedToSaveStream()
{
    return QStringLiteral("Failed to Save Stream");
}

// Error 0 means there is no system error to describe, as when a journal's file ended early. The
// empty string it gives makes `journalUnreadable` choose its wording without brackets.
QString errorReason(int error)
{
    return error == 0 ? QString() : systemReason(error);
}

QString saveRepaired(const QString &path)
{
    return QStringLiteral("The last save of %1 was cut short; the file was put back as it was before that save").arg(path);
}

// Both paths must be given: the user needs `copy` to find the kept bytes, or to delete them and
// give up the repair.
QString saveCopyWaiting(const QString &path, const QString &copy)
{
    return QStringLiteral("The last save of %1 was cut short, and the file is not there now (moved, or on a drive "
                          "not mounted). The bytes it had before that save are kept in %2 and put back when the file "
                          "is there again; delete that file to give them up")
        .arg(path, copy);
}

QString saveCopyKept(const QString &path, const QString &copy)
{
    return QStringLiteral("The last save of %1 was cut short, and the file was changed since, so it was left as it "
                          "is. The bytes it had before that save are kept in %2")
        .arg(path, copy);
}

QString noBrowser(const QString &path)
{
    return QStringLiteral("Cannot show %1: no web browser or program to open it could be started").arg(path);
}

QString saveChanges(const QString &fileName)
{
    return QStringLiteral("Save changes to %1?").arg(fileName);
}

// Only a count of exactly 1 takes the singular, which shows no number; 3 gives "these 3
// documents".
QString recoverDocuments(int count)
{
    return count == 1 ? QStringLiteral("The program ended without saving this document. Recover its text?")
                      : QStringLiteral("The program ended without saving these %1 documents. Recover their text?")
                            .arg(QString::number(count));
}

QString recoveryTooLarge(const QString &document, qint64 limit, const QString &keptAt)
{
    return QStringLiteral("The unsaved text of %1 is larger than %2 MB, the most the editor can recover with the memory "
                          "free now; its journal is kept as %3")
        .arg(document, QString::number(limit >> 20), keptAt);
}

// An empty `reason` is a valid input and selects the first text, so that no empty "()" appears
// after the journal's path.
QString journalUnreadable(const QString &document, const QString &journal, const QString &reason)
{
    return reason.isEmpty()
        ? QStringLiteral("The unsaved text of %1 cannot be read from %2; the journal is left as it is").arg(document, journal)
        : QStringLiteral("The unsaved text of %1 cannot be read from %2 (%3); the journal is left as it is")
              .arg(document, journal, reason);
}

QString moreJournals(int count, const QString &folder)
{
    return QStringLiteral("And %1 more, in %2").arg(QString::number(count), folder);
}

// Unlike `journalUnreadable`, this has a single wording with the brackets built in, so `reason`
// should not be empty.
QString recoveryOff(const QString &file, const QString &reason)
{
    return QStringLiteral("Recovery is off for now: %1 cannot be written (%2). Editing goes on; save your work to "
                          "keep it")
        .arg(file, reason);
}

QString changedOnDisk(const QString &fileName)
{
    return QStringLiteral("%1 was changed by another program.").arg(fileName);
}

QString goneFromDisk(const QString &fileName)
{
    return QStringLiteral("%1 was deleted or moved by another program.").arg(fileName);
}

QString saveOverChanged(const QString &fileName)
{
    return QStringLiteral("%1 was changed by another program. Save anyway?").arg(fileName);
}

QString saveOverGone(const QString &fileName)
{
    return QStringLiteral("%1 was deleted or moved by another program. Save anyway?").arg(fileName);
}

QString saveOverLink(const QString &fileName, const QString &target)
{
    // One arg() call: a second would read a "%2" inside the first name.
    return QStringLiteral("%1 was replaced by another program with a link to %2. Save anyway?").arg(fileName, target);
}

QString replaceNotOpened(const QString &fileName)
{
    return QStringLiteral("%1 was not opened in this window. Replace it?").arg(fileName);
}

QString recentGone(const QString &path)
{
    return QStringLiteral("%1 no longer exists; it was taken off the list").arg(path);
}

// Names no file itself, so the caller has to show the list along with it.
QString sessionFilesGone()
{
    return QStringLiteral("These files or folders of the last session no longer exist and were not reopened");
}

QString errorBoxText(const QString &message)
{
    // The emptiness test must come first, as `back()` needs at least one character. The comparison
    // is by character code: a final letter or digit lies above '.', so "Failed to Save Stream"
    // gains a full stop, while a text ending in '.' or ')' is returned unchanged.
    if (!message.isEmpty() && message.back() > u'.')
        return message + u'.';
    return message;
}

} // namespace Messages

// The base class gets the message as UTF-8, so `what()` gives it without the reason, which is kept
// apart in `reason_`.
UserError::UserError(const QString &message, const QString &reason)
    : std::runtime_error(message.toStdString()), message_(message), reason_(reason)
{
}
