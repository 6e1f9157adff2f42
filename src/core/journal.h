#pragma once

#include "documenttext.h"
#include "encodings.h"
#include "posixfile.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <condition_variable>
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
    // `inserted`. Costs what the inserted bytes cost.
    void record(qsizetype position, qsizetype removedLength, const QByteArray &inserted);
    // Waits until everything recorded is durable or the journal failed.
    void flush();
    bool hasFailed() const;
    // It failed because the file changed before its copy was whole: not the
    // folder's fault, and a journal from the text in memory will do.
    bool baseChanged() const;
    // The journal's name in the recovery folder.
    QByteArray name() const { return name_; }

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

    int folder_ = -1;
    int fd_ = -1;
    QByteArray name_;
    qint64 end_ = 0;  // where the next record goes
    QByteArray header_;
    // The base still to write, from memory or from this file.
    QByteArray baseBytes_;
    QString baseFile_;
    FileIdentity baseIdentity_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    QByteArray pending_;
    bool baseWritten_ = false;
    bool writing_ = false;
    bool stop_ = false;
    bool failed_ = false;
    bool baseChanged_ = false;
    std::thread thread_;
};

// A journal whose program is no longer running, open and locked so that no
// other program takes it while it is looked at.
class OrphanJournal {
public:
    OrphanJournal() = default;
    OrphanJournal(OrphanJournal &&other) noexcept;
    OrphanJournal &operator=(OrphanJournal &&other) noexcept;
    ~OrphanJournal();

    JournalInfo info;
    // The document as the journal's last whole record left it, as a file
    // holds it.
    QByteArray fileBytes;

    QByteArray name() const { return name_; }
    // Removes the journal for good.
    void discard();

private:
    friend class Journal;
    friend std::vector<OrphanJournal> orphanJournals();
    int folder_ = -1;
    int fd_ = -1;
    QByteArray name_;
    qint64 validLength_ = 0;  // up to the end of the last whole record
    qint64 pidOffset_ = 0;    // where the header's pid and boot id stand
};

// The journals in the recovery folder whose programs are no longer running,
// read back: a torn or damaged tail is dropped with everything after it. A
// journal that cannot be read at all (a torn base, an unknown version) is
// left alone.
std::vector<OrphanJournal> orphanJournals();
