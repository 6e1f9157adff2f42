#pragma once

#include "posixfile.h"
#include "sitesearch.h"

#include <QString>

#include <mutex>
#include <optional>
#include <vector>

// How a replace in files, or its undo, went for one file.
enum class ReplaceStatus {
    Replaced,
    ChangedSince,    // changed on disk (or in its window) since it was searched: left as it is
    Vanished,        // no longer there
    NowOpen,         // opened in a window since it was searched: left as it is
    Failed,          // could not be written: the file is as it was (`error` says why)
    Restored,        // the undo put its old bytes back
};

struct ReplaceOutcome {
    QString path;
    ReplaceStatus status = ReplaceStatus::Failed;
    qsizetype replaced = 0;
    int error = 0;
    // What failed, when it was not the file itself (the copy kept for the undo).
    QString detail;
};

// The words a summary gives an outcome: "3 replaced", "changed since it was
// searched: left as it was", ...
QString outcomeText(const ReplaceOutcome &outcome);

// The old bytes of the files a replace in files rewrote, in a folder of this
// process's own inside the private recovery folder, until it goes (at the
// program's exit): "Undo replace in files" puts back each file nobody has
// changed since. A folder left by a process that is gone is removed when the
// next one is made.
class ReplaceUndo {
public:
    // In `recoveryFolder`; the program's own recovery folder by default.
    explicit ReplaceUndo(QString recoveryFolder = {});
    ~ReplaceUndo();
    ReplaceUndo(const ReplaceUndo &) = delete;
    ReplaceUndo &operator=(const ReplaceUndo &) = delete;

    // Whether there is anything to undo.
    bool isEmpty() const;
    // Puts back every file as it was before the last replace in files, where
    // it is still as that replace left it; then forgets the copies.
    std::vector<ReplaceOutcome> undo();

    // Keeps `old` for `path`, giving the copy's number; none, with `error`
    // and `detail`, when it cannot be kept safely. Safe on several threads.
    std::optional<std::size_t> keep(const QString &path, const QByteArray &old, int &error, QString &detail);
    // The file as the replace left it, which the undo will look for.
    void written(std::size_t copy, const FileIdentity &identity, quint64 digest);
    // The copy is not needed: its replace failed.
    void drop(std::size_t copy);
    // A new replace in files: the copies of the one before are let go.
    void clear();
    // Where the copies are; empty until the first one.
    QString folder() const { return folderPath_; }

private:
    struct Kept {
        QString path;
        QByteArray copyName;
        FileIdentity identity;
        quint64 digest = 0;
        bool written = false;
    };
    bool openFolder(int &error, QString &detail);
    void removeCopy(const Kept &kept);

    QString recoveryFolder_;
    QString folderPath_;
    FileDescriptor folder_;
    mutable std::mutex mutex_;
    std::vector<Kept> kept_;
};

// Replaces `matches` (some or all of those the search found in `file`, in
// order) in a file not open in a window, read again and compared with what
// the search read; written through the editor's own safe save, in the file's
// own encoding and line breaks, its old bytes kept in `undo` first.
ReplaceOutcome replaceInClosedFile(const SiteFileHits &file, const std::vector<TextMatch> &matches,
                                   const SiteSearch &search, ReplaceUndo &undo);
