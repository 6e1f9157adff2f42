#pragma once

#include <QString>

enum class FolderStatus {
    Opened,
    Refused,  // there, but not safely ours: nothing may be written in it
    Failed,   // the system could not make or open it
};

struct PrivateFolder {
    FolderStatus status = FolderStatus::Failed;
    int fd = -1;     // open on the folder when Opened; the caller closes it
    QString reason;  // why not, for the curious; empty when opened
};

// Opens a folder only this user may enter, making it and any missing parents
// (mode 0700) when absent. Refuses a folder that is a link, not a folder,
// another user's or writable by others. Links are never followed, so nobody
// can swap the folder between the check and its use: work relative to `fd`.
PrivateFolder openPrivateFolder(const QString &path);

// The same, but only when the folder is already there.
PrivateFolder openExistingPrivateFolder(const QString &path);
