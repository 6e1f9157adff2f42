#pragma once

// The few POSIX file operations the program's files are made of, each done
// one way: the save, the journal and the preview file use these. A call that
// fails leaves the system's errno for the caller to carry into its result.

#include <QByteArray>
#include <QString>

#include <functional>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>

// The system's words for an errno value, for error details.
QString systemReason(int error);

// Owns an open file descriptor and closes it once.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { close(); }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    FileDescriptor(FileDescriptor &&other) noexcept : fd_(other.release()) {}
    FileDescriptor &operator=(FileDescriptor &&other) noexcept
    {
        if (this != &other) {
            close();
            fd_ = other.release();
        }
        return *this;
    }
    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    // Hands the descriptor over; this owner is then empty.
    int release() { return std::exchange(fd_, -1); }
    // Returns false when the system reports a late write error on closing.
    bool close();

private:
    int fd_ = -1;
};

// Writes all `size` bytes at `offset`; false (errno set) on an error.
bool writeAll(int fd, const char *data, qint64 size, qint64 offset);
// Reads exactly `size` bytes at `offset`; false on an error (errno set) or
// when the file ends first (errno 0).
bool readExactly(int fd, char *data, qint64 size, qint64 offset);
// Up to `size` bytes at `offset`: fewer when the file ends first or a read
// fails.
QByteArray readAt(int fd, qint64 offset, qint64 size);

enum class CopyStatus {
    Copied,
    Failed,       // errno says why
    SourceEnded,  // the source ended before `count` bytes
    Stopped,      // `stop` asked for it
};

// Copies `count` bytes between two files, within the kernel where it can (the
// same file system), else through a buffer. `stop`, when given, is asked
// between pieces of a few MiB.
CopyStatus copyRange(int from, qint64 fromOffset, int to, qint64 toOffset, qint64 count,
                     const std::function<bool()> &stop = {});

// Creates a new file "<prefix><random><suffix>" in `folder` (O_CREAT | O_EXCL
// | O_NOFOLLOW, plus `flags`), trying other names while one is taken; its name
// goes to `name`. `beforeCreate`, when given, hears each name just before it is
// tried. Not open (errno set) when that fails.
FileDescriptor createUnique(int folder, const QByteArray &prefix, const QByteArray &suffix, int flags, mode_t mode,
                            QByteArray &name, const std::function<void(const QByteArray &)> &beforeCreate = {});

// Whether a process with this number is running on this machine now. One of
// another user counts: it is there, only not ours to signal.
bool isProcessAlive(qint64 pid);

// Which file a path names, and which version of it: a change of any part means
// another program replaced or rewrote it.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;  // -1: no such file
    qint64 modifiedNs = 0;

    bool exists() const { return size >= 0; }
    bool operator==(const FileIdentity &other) const
    {
        return device == other.device && inode == other.inode && size == other.size && modifiedNs == other.modifiedNs;
    }
    bool operator!=(const FileIdentity &other) const { return !(*this == other); }
};

FileIdentity identityOf(const struct stat &info);
// The file a save to `path` writes (links followed), as it is now.
FileIdentity fileIdentity(const QString &path);
// The open file, as it is now; none when the system cannot say.
FileIdentity fileIdentity(int fd);
