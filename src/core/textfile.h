#pragma once

#include "memoryroom.h"
#include "posixfile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

enum class LoadStatus {
    Loaded,
    NotRegularFile,  // a directory, FIFO, device or socket: never read
    TooLarge,
    Failed,          // missing, unreadable, read error
};

struct LoadResult {
    LoadStatus status = LoadStatus::Failed;
    QString path;
    qint64 sizeLimit = 0;  // TooLarge: the largest file that could be opened
    int error = 0;         // the system's errno for a failure, 0 when it gave none
    QByteArray bytes;
};

// Room a loaded file's buffer keeps after its bytes, for the text store's
// gap: opening it there moves nothing.
constexpr qsizetype kLoadedRoom = 64 * 1024;

LoadResult loadFileBytes(const QString &path);

// Whether `path` is how a file whose name is not valid UTF-8 shows, with
// U+FFFD for its stray bytes: nothing has this name, but a file in its
// folder decodes to it, which the name therefore cannot reach.
bool namesUnreachableFile(const QString &path);

// Takes the bytes a save writes, in order, a piece at a time; false stops the
// save.
using ByteSink = std::function<bool(const char *data, qsizetype size)>;

// What a save writes: `size` bytes, which `writeTo` hands to the sink it is
// given, in order, returning false when the sink refused a piece. A save may
// ask for them more than once.
struct SaveSource {
    qint64 size = 0;
    std::function<bool(const ByteSink &)> writeTo;
};

enum class SaveStatus {
    Written,
    CannotCreate,  // the file could not be opened for writing
    WriteFailed,   // writing or making it durable failed: the old file is intact
};

struct SaveResult {
    SaveStatus status = SaveStatus::CannotCreate;
    QString path;
    int error = 0;  // the system's errno for a failure, 0 when it gave none
    // A failed save that had changed the file in place and put its bytes
    // back: the file as that left it, so it is not taken for another
    // program's change. None otherwise.
    FileIdentity file;
};

// Saves so that either the whole new text is on disk or the old file is
// unchanged. Normally a new file beside the target, given the old file's
// owner, group, mode and extended attributes (ACLs among them), is synced and
// renamed over it, and the folder synced. Through a symbolic link it writes
// the link's target. Where a new file cannot stand in for the old one (a
// folder we may not write, hard links, an owner we cannot give it, a sticky
// folder refusing the rename) the file is rewritten in place: its new size is
// claimed before any old byte changes, and a copy of the old bytes kept in
// the recovery folder puts it back if the save fails or is killed.
SaveResult saveFile(const QString &path, const SaveSource &source);
SaveResult saveFileBytes(const QString &path, const QByteArray &bytes);

// $XDG_STATE_HOME/orvane-html/recovery (~/.local/state/... by default).
QString recoveryFolderPath();

// A copy of old bytes that a cut-short save left and the start did not put
// back: the file it belongs to is not at its path, or was changed since.
struct KeptSaveCopy {
    enum class Why { FileMissing, FileChanged };
    QString path;  // the file the save was rewriting
    QString copy;  // where the old bytes are kept
    Why why = Why::FileMissing;
};

// Puts back the files whose in-place save was cut short by a program that is
// no longer running, where the file is still exactly as the save left it;
// returns their paths. A copy it cannot use stays and goes into `kept`: while
// the file is missing it is tried again at the next start; a file changed
// since keeps its old bytes in a plain file. The new files of saves cut short
// before their rename are removed.
QStringList repairInterruptedSaves(std::vector<KeptSaveCopy> *kept = nullptr);
