#pragma once

#include <QByteArray>
#include <QString>

// Largest file the editor takes in. Its text control needs about eight times
// a file's size in memory, so a bigger file is refused with a clear error
// rather than exhausting the machine and losing the other windows' text.
inline constexpr qint64 kMaxFileSize = qint64(256) << 20;

enum class LoadStatus {
    Loaded,
    NotRegularFile,  // a directory, FIFO, device or socket: never read
    TooLarge,
    Failed,          // missing, unreadable, read error
};

struct LoadResult {
    LoadStatus status = LoadStatus::Failed;
    QString path;
    QString reason;  // the system's reason, for the curious; empty when loaded
    QByteArray bytes;
};

LoadResult loadFileBytes(const QString &path);

enum class SaveStatus {
    Written,
    CannotCreate,  // the file could not be opened for writing
    WriteFailed,   // writing or committing failed: the old file is intact
};

struct SaveResult {
    SaveStatus status = SaveStatus::CannotCreate;
    QString path;
    QString reason;
};

// Replaces the file atomically (a temporary file renamed over it). Through a
// symbolic link it replaces the link's target; the file's permissions are
// kept. Only a writable file in a folder we cannot write is written in place.
SaveResult saveFileBytes(const QString &path, const QByteArray &bytes);
