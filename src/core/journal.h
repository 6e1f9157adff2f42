#pragma once

#include "documenttext.h"
#include "encodings.h"
#include "posixfile.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// What a journal says about its document.
struct JournalInfo {
    QString path;  // empty for an untitled document
    Encoding encoding = Encoding::SingleByte;
    // The file's own encoding, which the base is in and is read in again:
    // the records are positions in the stored text.
    QByteArray fileEncoding = kSingleByteName;
    LineBreaks lineBreaks = LineBreaks::CrLf;
    // The file the base was copied from, as it was then; none when the base
    // came from memory.
    FileIdentity file;
};

class OrphanJournal;
class TextBuffer;

// What made a journal fail, for the user: the file or folder, and why.
struct JournalFailure {
    QString file;
    QString reason;
};

// The recovery journal of one modified document: a file in the recovery
// folder holding the document's bytes at the start and every edit since, made
// durable by a thread of its own well within a second of each edit. It lives
// as long as the document stays modified; destroying it removes the file.
// While one exists its file is locked, so no other program takes it.
class Journal : public QObject {
    Q_OBJECT
public:
    // The base is the file at `info.path`, copied in the background, provided
    // it is still the version `info.file` names; else the journal fails.
    static std::unique_ptr<Journal> fromFile(const JournalInfo &info);
    // The base is these bytes, written in the background.
    static std::unique_ptr<Journal> fromBytes(const JournalInfo &info, QByteArray fileBytes);
    // Continues a journal left by a program that is gone: its edits stay and
    // new ones follow them.
    static std::unique_ptr<Journal> adopt(OrphanJournal &&orphan);
    ~Journal() override;

    // `removedLength` bytes at `position` of the stored text were replaced by
    // `inserted`. Costs what moving the bytes in costs: the record is made
    // and checked by the journal's thread.
    void record(qsizetype position, qsizetype removedLength, QByteArray inserted);
    // The records since the base have outgrown half of it: a rebase would
    // make the journal smaller.
    bool wantsRebase() const;
    // Begins a new base from `text`, the document after every edit recorded
    // so far; the journal's thread writes it beside the journal, then puts it
    // in the journal's place in one rename, and the records before it go.
    // Edits recorded meanwhile are made durable as ever. A rebase that fails
    // (a full disk) leaves the journal as it was.
    void rebase(const TextBuffer &text);
    // Waits until everything recorded is durable or the journal failed.
    void flush();
    bool hasFailed() const;
    // It failed because the file could not be copied as its base (changed
    // since it was loaded, unreadable, a read error): not the journal's
    // fault, and a journal from the text in memory will do.
    bool baseNotCopied() const;
    // What failed, once it has.
    JournalFailure failure() const;
    // The journal's name in the recovery folder.
    QByteArray name() const { return name_; }
    // Its file.
    QString path() const;

Q_SIGNALS:
    // Writing failed (from the journal's thread); nothing more is written.
    void failed(const QString &reason);

private:
    Journal() = default;
    bool create(const JournalInfo &info, qint64 baseSize);
    void start();
    void run();
    bool writeBase();
    void fail(int error);
    // What the thread is handed: an edit, or a text to rebase on.
    struct Pending {
        qint64 position = 0;
        qint64 removed = 0;
        QByteArray inserted;
        std::shared_ptr<const TextBuffer> rebaseText;
    };
    // The records of the edits pending before the next rebase, taken out;
    // with the lock held.
    QByteArray takeRecords();
    bool stopRequested() const;
    // Appends records at the end of the journal and makes them durable.
    bool appendRecords(const QByteArray &records);
    // Writes `text` as a new base and swaps it in; false only when the
    // journal itself can no longer be written.
    bool writeRebase(const TextBuffer &text);
    // While a base is written: the edits pending for a while are made
    // durable in the journal as it is, and kept in `later` for the new one.
    bool keepEditsDurable(QByteArray *later);

    FileDescriptor folder_;
    FileDescriptor fd_;
    QByteArray name_;
    qint64 end_ = 0;  // where the next record goes
    QByteArray header_;
    // What a rebase's header says of the document.
    JournalInfo info_;
    // The window's account, in bytes: the base, and the records since.
    qint64 baseSize_ = 0;
    qint64 recordedSinceBase_ = 0;
    // The base still to write, from memory or from this file.
    QByteArray baseBytes_;
    QString baseFile_;
    FileIdentity baseIdentity_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::deque<Pending> pending_;
    // When the oldest edit not yet durable was handed over.
    std::chrono::steady_clock::time_point pendingSince_;
    bool baseWritten_ = false;
    // A rebase failed: the journal goes on as it is, and asks for no other.
    std::atomic<bool> rebaseRefused_ = false;
    bool writing_ = false;
    bool stop_ = false;
    bool failed_ = false;
    bool baseNotCopied_ = false;
    // Set while a failure would be the base file's rather than the journal's.
    bool sourceFailed_ = false;
    JournalFailure failure_;
    std::thread thread_;
};

// A journal's header, read back trusting no size it states beyond the file's
// own.
struct JournalHeader {
    enum class Status {
        Read,
        Damaged,       // not a journal, or its header is torn
        CutShort,      // the base is not whole: nothing was journaled yet
        OtherVersion,  // a format this program does not know
        Unreadable,    // a read failed: left as it is
    };
    Status status = Status::Damaged;
    JournalInfo info;
    qint64 pid = 0;
    QByteArray boot;
    qint64 pidOffset = 0;  // where the pid and boot id stand
    qint64 baseOffset = 0;
    qint64 baseSize = 0;
    qint64 fileSize = 0;
};

// Reads the header of the journal open as `fd`; reads nothing of the base.
JournalHeader readJournalHeader(int fd);

enum class ReplayStatus {
    Replayed,
    TooLarge,    // the text needs more memory than `limit` allows
    Unreadable,  // a read failed: the journal must stay as it is
};

struct JournalReplay {
    ReplayStatus status = ReplayStatus::Unreadable;
    // The document as the last whole record left it, as a file holds it.
    QByteArray fileBytes;
    qint64 validLength = 0;  // up to the end of the last whole record
    int error = 0;           // Unreadable: the system's error, 0 if the file ended early
};

// Replays the records of a journal over its base. What is read and held stays
// within `limit` bytes whatever the header or a record claims: a text whose
// replay needs more is TooLarge. A torn or damaged record ends the journal.
JournalReplay replayJournal(int fd, const JournalHeader &header, qint64 limit);

// A journal whose program is no longer running, open and locked so that no
// other program takes it while it is looked at.
class OrphanJournal {
public:
    OrphanJournal() = default;
    OrphanJournal(OrphanJournal &&other) noexcept = default;
    OrphanJournal &operator=(OrphanJournal &&other) noexcept = default;

    JournalInfo info;
    // After a replay: the document as the journal's last whole record left
    // it, as a file holds it.
    QByteArray fileBytes;

    QByteArray name() const { return name_; }
    // The journal's file.
    QString path() const;
    // The size of the text the journal began with.
    qint64 baseSize() const { return header_.baseSize; }
    // Reads the text back into `fileBytes`, holding at most `limit` bytes.
    JournalReplay replay(qint64 limit);
    // Removes the journal for good.
    void discard();
    // Moves the journal out of the way under a name no start offers again,
    // keeping its bytes; its new path, or empty when it could not be moved.
    QString setAside();

private:
    friend class Journal;
    friend std::vector<OrphanJournal> orphanJournals();
    FileDescriptor folder_;
    FileDescriptor fd_;
    QByteArray name_;
    JournalHeader header_;
    qint64 validLength_ = 0;  // up to the end of the last whole record
};

// The journals in the recovery folder whose programs are no longer running,
// their headers read; their text is read by `replay`, one at a time. A journal
// cut short before its base was whole is removed; one of an unknown version
// is left alone.
std::vector<OrphanJournal> orphanJournals();
