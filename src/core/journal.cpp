#include "journal.h"

#include "checksum.h"
#include "headerlines.h"
#include "posixfile.h"
#include "privatefolder.h"
#include "textbuffer.h"
#include "textfile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>
#include <utility>

// A journal "journal-<random>.orvane" in the recovery folder holds, in order:
//   "orvane-html journal 1\n"                    the format and its version
//   "pid <10 digits>\n" "boot <36 chars>\n"      the writing program, fixed
//                                                widths so an adopter can
//                                                rewrite them in place
//   "path <n>\n" <n bytes> "\n"                  the document's file; n = 0
//                                                for an untitled document
//   "encoding utf-8|single-byte\n" "breaks crlf|lf\n"
//   "file <device> <inode> <size> <mtime ns>\n"  the file the base came from,
//                                                or "file none\n"
//   "base <n>\n" <n bytes>                       the document as a file holds
//                                                it when the journal began
//   records, each: 'E', then position, removed length and inserted length as
//   little-endian 64-bit numbers, the inserted bytes, and the CRC-32 of all
//   of the record before it (little-endian, 32 bits).
// Positions and lengths count the stored text (line breaks as one '\n'), so
// replaying the records over the loaded base gives the document back. The
// base is durable before any record is written; a record that is cut short
// or fails its check ends the journal there.
//
// Once the records outgrow the base, a new journal holding the text as it
// now is for its base is written beside it as "rebase-<random>.orvane",
// made durable with the records that came meanwhile, and renamed over the
// journal: at every moment one whole journal holds every durable edit. A
// rebase file left by a program that is gone is removed at start.

namespace {

constexpr char kMagic[] = "orvane-html journal 1\n";
constexpr char kMagicPrefix[] = "orvane-html journal ";
constexpr qsizetype kBootWidth = 36;
// Edits are gathered this long before they are written and synced: a burst
// of typing costs one sync, and each edit is durable well within a second.
constexpr auto kGatherTime = std::chrono::milliseconds(250);
constexpr qint64 kCopyPiece = qint64(8) << 20;
constexpr qsizetype kRecordFixed = 1 + 3 * 8;
// Records up to this much never ask for a rebase, whatever the base's size:
// a small page is not written again every few keys.
constexpr qint64 kLeastRebased = qint64(4) << 20;


// Lowest byte first, whatever the machine's own order: 0x0102 in 4 bytes becomes 02 01 00 00.
void appendNumber(QByteArray &out, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

QByteArray encodeRecord(qint64 position, qint64 removedLength, const QByteArray &inserted)
{
    QByteArray record;
    record.reserve(kRecordFixed + inserted.size() + 4);
    record.append('E');
    appendNumber(record, quint64(position), 8);
    appendNumber(record, quint64(removedLength), 8);
    appendNumber(record, quint64(inserted.size()), 8);
    record.append(inserted);
    appendNumber(record, crc32(record.constData(), record.size()), 4);
    return record;
}

quint64 readNumber(const char *at, int bytes)
{
    // Each byte goes through quint8 first; a plain char of 0x80 or more may be negative and would
    // set all the higher bits of the sum.
    quint64 value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= quint64(quint8(at[i])) << (8 * i);
    return value;
}

// Padded with '-' or cut to exactly 36 characters, so the field keeps its width. Comparisons must
// use this padded form too, as it is the one the header stores.
QByteArray bootId()
{
    return systemBootId().leftJustified(kBootWidth, '-', true);
}

// 57 bytes for any pid of up to ten digits: 4 + 10 + 6 + 36 + 1. Adoption overwrites these bytes
// in place, so a change of width here would run into the path line that follows.
QByteArray pidAndBoot(qint64 pid)
{
    return "pid " + QByteArray::number(pid).rightJustified(10, '0') + "\nboot " + bootId() + '\n';
}

// Alive: the same boot, and a process with that number.
bool isRunningHere(qint64 pid, const QByteArray &boot)
{
    return boot == bootId() && isProcessAlive(pid);
}

QByteArray identityText(const FileIdentity &file)
{
    if (!file.exists())
        return "file none\n";
    return "file " + QByteArray::number(file.device) + ' ' + QByteArray::number(file.inode) + ' '
        + QByteArray::number(file.size) + ' ' + QByteArray::number(file.modifiedNs) + '\n';
}

QByteArray headerText(const JournalInfo &info, qint64 baseSize)
{
    const QByteArray path = QFile::encodeName(info.path);
    return kMagic + pidAndBoot(::getpid()) + "path " + QByteArray::number(path.size()) + '\n' + path + '\n'
        + (info.encoding == Encoding::Utf8 ? "encoding utf-8 " : "encoding single-byte ") + info.fileEncoding + '\n'
        + (info.lineBreaks == LineBreaks::Lf ? "breaks lf\n" : "breaks crlf\n") + identityText(info.file) + "base "
        + QByteArray::number(baseSize) + '\n';
}

// The two failures are treated differently by the scan: a damaged journal is removed, one of
// another version stays untouched.
enum class HeaderStatus { Read, Damaged, OtherVersion };

HeaderStatus parseHeader(const QByteArray &start, JournalHeader &header)
{
    if (!start.startsWith(kMagic))
        return start.startsWith(kMagicPrefix) ? HeaderStatus::OtherVersion : HeaderStatus::Damaged;
    HeaderLines lines(start, qsizetype(sizeof kMagic) - 1);
    header.pidOffset = lines.position();
    QByteArray pid, pathLength, encoding, breaks, file, base;
    if (!lines.field("pid", pid) || !lines.field("boot", header.boot) || !lines.field("path", pathLength))
        return HeaderStatus::Damaged;
    bool pidOk = false;
    bool ok = false;
    header.pid = pid.toLongLong(&pidOk);
    const qint64 length = pathLength.toLongLong(&ok);
    const qsizetype at = lines.position();
    // Compared without adding to the stated length, which may be anything.
    if (!pidOk || !ok || length < 0 || length >= start.size() - at || start.at(at + qsizetype(length)) != '\n')
        return HeaderStatus::Damaged;
    header.info.path = QFile::decodeName(start.mid(at, qsizetype(length)));
    lines.moveTo(at + qsizetype(length) + 1);
    if (!lines.field("encoding", encoding) || !lines.field("breaks", breaks) || !lines.field("file", file)
        || !lines.field("base", base))
        return HeaderStatus::Damaged;
    // The file's encoding follows the store's; a journal written before it
    // was kept has the file's bytes in the store's own form.
    const qsizetype space = encoding.indexOf(' ');
    const QByteArray store = space < 0 ? encoding : encoding.left(space);
    header.info.encoding = store == "utf-8" ? Encoding::Utf8 : Encoding::SingleByte;
    header.info.fileEncoding = space < 0 ? QByteArray(header.info.encoding == Encoding::Utf8 ? kUtf8Name : kSingleByteName)
                                         : encoding.mid(space + 1);
    header.info.lineBreaks = breaks == "lf" ? LineBreaks::Lf : LineBreaks::CrLf;
    if (file != "none") {
        const QList<QByteArray> parts = file.split(' ');
        if (parts.size() != 4)
            return HeaderStatus::Damaged;
        header.info.file.device = parts[0].toULongLong();
        header.info.file.inode = parts[1].toULongLong();
        header.info.file.size = parts[2].toLongLong();
        header.info.file.modifiedNs = parts[3].toLongLong();
    }
    header.baseSize = base.toLongLong(&ok);
    if (!ok || header.baseSize < 0)
        return HeaderStatus::Damaged;
    header.baseOffset = lines.position();
    return HeaderStatus::Read;
}

QString journalPath(const QByteArray &name)
{
    return recoveryFolderPath() + u'/' + QFile::decodeName(name);
}

// Reads exactly `size` bytes at `offset` into `bytes`; false with errno set
// when a read fails, or 0 when the file ends first.
bool readInto(int fd, qint64 offset, qint64 size, QByteArray &bytes)
{
    bytes.resize(qsizetype(size));
    if (readExactly(fd, bytes.data(), size, offset))
        return true;
    bytes.clear();
    return false;
}

// How much of the records is read at a time: a tail of any length costs
// what its whole records cost, never its size.
constexpr qint64 kRecordWindow = qint64(1) << 20;

// The bytes after the base, a window at a time.
class RecordWindow {
public:
    RecordWindow(int fd, qint64 fileSize) : fd_(fd), fileSize_(fileSize) {}

    // `length` bytes at `offset`, or null when the file ends first or a read
    // fails (then `error` is set).
    const char *at(qint64 offset, qint64 length)
    {
        if (offset >= start_ && length <= start_ + window_.size() - offset)
            return window_.constData() + (offset - start_);
        if (length > fileSize_ - offset)
            return nullptr;
        start_ = offset;
        if (!readInto(fd_, offset, std::min(std::max(length, kRecordWindow), fileSize_ - offset), window_)) {
            // 0: the file is shorter than it said a moment ago.
            error = errno != 0 ? errno : EIO;
            return nullptr;
        }
        return window_.constData();
    }

    int error = 0;

private:
    int fd_;
    qint64 fileSize_;
    qint64 start_ = 0;
    QByteArray window_;
};

} // namespace

JournalHeader readJournalHeader(int fd)
{
    JournalHeader header;
    struct stat info {};
    QByteArray start;
    if (::fstat(fd, &info) != 0 || !readInto(fd, 0, std::min<qint64>(info.st_size, 64 * 1024), start)) {
        header.status = JournalHeader::Status::Unreadable;
        return header;
    }
    header.fileSize = info.st_size;
    switch (parseHeader(start, header)) {
    case HeaderStatus::OtherVersion:
        header.status = JournalHeader::Status::OtherVersion;
        break;
    case HeaderStatus::Damaged:
        header.status = JournalHeader::Status::Damaged;
        break;
    case HeaderStatus::Read:
        header.status = header.baseSize > header.fileSize - header.baseOffset ? JournalHeader::Status::CutShort
                                                                              : JournalHeader::Status::Read;
        break;
    }
    return header;
}

JournalReplay replayJournal(int fd, const JournalHeader &header, qint64 limit)
{
    JournalReplay replay;
    const auto unreadable = [&replay](int error) {
        replay.status = ReplayStatus::Unreadable;
        replay.error = error;
        replay.fileBytes.clear();
        return std::move(replay);
    };
    if (header.baseSize > limit) {
        replay.status = ReplayStatus::TooLarge;
        return replay;
    }
    QByteArray base;
    if (!readInto(fd, header.baseOffset, header.baseSize, base))
        return unreadable(errno);
    // Without a record the base is the text, handed on as it is; records are
    // replayed in a buffer, whose text is then copied out, so the text is
    // held twice.
    TextBuffer buffer;
    bool loaded = false;
    RecordWindow window(fd, header.fileSize);
    qint64 at = header.baseOffset + header.baseSize;
    for (;;) {
        const char *fixed = window.at(at, kRecordFixed);
        if (!fixed || fixed[0] != 'E')
            break;
        const quint64 position = readNumber(fixed + 1, 8);
        const quint64 removed = readNumber(fixed + 9, 8);
        const quint64 inserted = readNumber(fixed + 17, 8);
        const qint64 room = header.fileSize - at - kRecordFixed - 4;
        if (room < 0 || inserted > quint64(room))
            break;  // beyond the end of the file: torn
        // Too long to hold even to check it: kept for the user, not replayed.
        if (inserted > quint64(limit)) {
            replay.status = ReplayStatus::TooLarge;
            return replay;
        }
        const qint64 length = kRecordFixed + qint64(inserted);
        const char *record = window.at(at, length + 4);
        if (!record || crc32(record, qsizetype(length)) != quint32(readNumber(record + length, 4)))
            break;
        // Each inserted byte may become two in the file (a break as CR LF).
        if ((loaded ? buffer.fileSize() : base.size()) + 2 * qint64(inserted) > limit / 2) {
            replay.status = ReplayStatus::TooLarge;
            return replay;
        }
        if (!loaded) {
            buffer.load(std::move(base), header.info.fileEncoding);
            loaded = true;
        }
        if (position > quint64(buffer.size()) || removed > quint64(buffer.size()) - position)
            break;
        buffer.replace(qsizetype(position), qsizetype(removed),
                       QByteArray(record + kRecordFixed, qsizetype(inserted)));
        at += length + 4;
    }
    if (window.error != 0)
        return unreadable(window.error);
    replay.status = ReplayStatus::Replayed;
    replay.fileBytes = loaded ? buffer.fileBytes() : std::move(base);
    replay.validLength = at;
    return replay;
}

std::unique_ptr<Journal> Journal::fromFile(const JournalInfo &info)
{
    std::unique_ptr<Journal> journal(new Journal);
    journal->baseFile_ = info.path;
    journal->baseIdentity_ = info.file;
    journal->baseSize_ = info.file.size;
    if (journal->create(info, info.file.size))
        journal->start();
    return journal;
}

std::unique_ptr<Journal> Journal::fromBytes(const JournalInfo &info, QByteArray fileBytes)
{
    std::unique_ptr<Journal> journal(new Journal);
    const qint64 size = fileBytes.size();
    journal->baseSize_ = size;
    journal->baseBytes_ = std::move(fileBytes);
    if (journal->create(info, size))
        journal->start();
    return journal;
}

std::unique_ptr<Journal> Journal::adopt(OrphanJournal &&orphan)
{
    std::unique_ptr<Journal> journal(new Journal);
    journal->folder_ = std::move(orphan.folder_);
    journal->fd_ = std::move(orphan.fd_);
    journal->name_ = orphan.name_;
    journal->end_ = orphan.validLength_;
    journal->info_ = orphan.info;
    journal->baseSize_ = orphan.header_.baseSize;
    journal->recordedSinceBase_ = orphan.validLength_ - orphan.header_.baseOffset - orphan.header_.baseSize;
    // Never replayed: where its whole records end is not known, and cutting
    // there would lose them.
    if (journal->end_ <= 0) {
        journal->fd_.close();
        journal->failed_ = true;
        return journal;
    }
    // The torn tail goes, and the journal is ours from now on.
    const QByteArray owner = pidAndBoot(::getpid());
    if (::ftruncate(journal->fd_.get(), off_t(journal->end_)) != 0
        || !writeAll(journal->fd_.get(), owner.constData(), owner.size(), orphan.header_.pidOffset)
        || ::fdatasync(journal->fd_.get()) != 0) {
        // Left in place: the next start offers it again rather than lose it.
        journal->fd_.close();
        journal->failed_ = true;
        return journal;
    }
    journal->start();
    return journal;
}

bool Journal::create(const JournalInfo &info, qint64 baseSize)
{
    const PrivateFolder folder = openPrivateFolder(recoveryFolderPath());
    if (folder.status != FolderStatus::Opened) {
        failed_ = true;
        failure_ = {recoveryFolderPath(), folder.reason};
        return false;
    }
    folder_ = FileDescriptor(folder.fd);
    fd_ = createUnique(folder_.get(), "journal-", ".orvane", O_RDWR, 0600, name_);
    if (!fd_.isOpen() || ::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
        failed_ = true;
        failure_ = {!fd_.isOpen() ? recoveryFolderPath() : path(), systemReason(errno)};
        return false;
    }
    info_ = info;
    header_ = headerText(info, baseSize);
    end_ = header_.size() + baseSize;
    return true;
}

// Must come last when a journal is set up: from here on the thread uses the descriptor, header,
// base and end offset without a lock.
void Journal::start()
{
    thread_ = std::thread([this] { run(); });
}

Journal::~Journal()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    if (fd_.isOpen()) {
        ::unlinkat(folder_.get(), name_.constData(), 0);
        fd_.close();
    }
}

void Journal::record(qsizetype position, qsizetype removedLength, QByteArray inserted)
{
    recordedSinceBase_ += kRecordFixed + inserted.size() + 4;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (failed_)
            return;
        if (pending_.empty())
            pendingSince_ = std::chrono::steady_clock::now();
        pending_.push_back({position, removedLength, std::move(inserted), nullptr});
    }
    wake_.notify_one();
}

bool Journal::wantsRebase() const
{
    // Half the base: a replace-all over the whole text, or its undo, is
    // written once more as a base, and the journal never holds much more
    // than the text and the edits since its base.
    return recordedSinceBase_ > std::max(baseSize_ / 2, kLeastRebased) && !hasFailed() && !rebaseRefused_;
}

void Journal::rebase(const TextBuffer &text)
{
    baseSize_ = text.fileSize();
    recordedSinceBase_ = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (failed_)
            return;
        if (pending_.empty())
            pendingSince_ = std::chrono::steady_clock::now();
        pending_.push_back({0, 0, {}, std::make_shared<const TextBuffer>(text)});
    }
    wake_.notify_one();
}

void Journal::flush()
{
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.notify_one();
    written_.wait(lock, [this] { return failed_ || (baseWritten_ && pending_.empty() && !writing_); });
}

bool Journal::hasFailed() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
}

bool Journal::baseNotCopied() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return baseNotCopied_;
}

JournalFailure Journal::failure() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
}

QString Journal::path() const
{
    return journalPath(name_);
}

void Journal::fail(int error)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        failed_ = true;
        baseNotCopied_ = sourceFailed_;
        failure_ = {sourceFailed_ ? baseFile_ : path(), systemReason(error)};
        pending_.clear();
    }
    written_.notify_all();
    Q_EMIT failed(systemReason(error));
}

bool Journal::writeBase()
{
    if (header_.isEmpty())
        return true;  // adopted: the base is there
    if (!writeAll(fd_.get(), header_.constData(), header_.size(), 0))
        return false;
    qint64 at = header_.size();
    if (!baseFile_.isEmpty()) {
        // Any failure of the copy is taken as the file's, a write to the
        // journal's own file included: the text in memory is the base then,
        // and a journal that cannot be written fails with that.
        sourceFailed_ = true;
        FileDescriptor source(::open(QFile::encodeName(baseFile_).constData(), O_RDONLY | O_CLOEXEC));
        struct stat info {};
        if (source.get() < 0 || ::fstat(source.get(), &info) != 0)
            return false;
        if (identityOf(info) != baseIdentity_) {
            errno = ESTALE;  // changed since it was loaded: not the document's base
            return false;
        }
        const CopyStatus copied =
            copyRange(source.get(), 0, fd_.get(), at, baseIdentity_.size, [this] { return stopRequested(); });
        if (copied == CopyStatus::Stopped)
            return true;
        if (copied != CopyStatus::Copied) {
            errno = copied == CopyStatus::SourceEnded ? ESTALE : errno;
            return false;
        }
        if (::fstat(source.get(), &info) != 0 || identityOf(info) != baseIdentity_) {
            errno = ESTALE;
            return false;
        }
        sourceFailed_ = false;
    } else {
        for (qint64 done = 0; done < baseBytes_.size(); done += kCopyPiece) {
            if (stopRequested())
                return true;
            const qint64 piece = std::min<qint64>(baseBytes_.size() - done, kCopyPiece);
            if (!writeAll(fd_.get(), baseBytes_.constData() + done, piece, at + done))
                return false;
        }
        baseBytes_ = QByteArray();
    }
    // The base and the journal's name are durable before any edit is written.
    return ::fdatasync(fd_.get()) == 0 && ::fsync(folder_.get()) == 0;
}

QByteArray Journal::takeRecords()
{
    QByteArray records;
    while (!pending_.empty() && !pending_.front().rebaseText) {
        const Pending &edit = pending_.front();
        records += encodeRecord(edit.position, edit.removed, edit.inserted);
        pending_.pop_front();
    }
    pendingSince_ = std::chrono::steady_clock::now();
    return records;
}

bool Journal::stopRequested() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return stop_;
}

bool Journal::appendRecords(const QByteArray &records)
{
    // A long batch (the pieces of a replace-all) goes in slices, each made
    // durable: a journal removed meanwhile, its text saved or undone to the
    // file's, is not waited for while it syncs all the rest.
    for (qsizetype done = 0; done < records.size();) {
        if (stopRequested())
            return true;
        const qsizetype slice = std::min<qsizetype>(records.size() - done, kCopyPiece);
        if (!writeAll(fd_.get(), records.constData() + done, slice, end_) || ::fdatasync(fd_.get()) != 0)
            return false;
        end_ += slice;
        done += slice;
    }
    return true;
}

bool Journal::keepEditsDurable(QByteArray *later)
{
    QByteArray records;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (pending_.empty() || pending_.front().rebaseText
            || std::chrono::steady_clock::now() - pendingSince_ < kGatherTime)
            return true;
        records = takeRecords();
    }
    if (!appendRecords(records))
        return false;
    if (later)
        *later += records;
    return true;
}

bool Journal::writeRebase(const TextBuffer &text)
{
    bool journalFailed = false;
    QByteArray name;
    FileDescriptor fd = createUnique(folder_.get(), "rebase-", ".orvane", O_RDWR, 0600, name);
    const auto giveUp = [&] {
        const int error = errno;
        if (fd.isOpen())
            ::unlinkat(folder_.get(), name.constData(), 0);
        errno = error;
        // Left as it is, the journal still holds every edit.
        rebaseRefused_ = true;
        return !journalFailed;
    };
    if (!fd.isOpen() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return giveUp();
    // Said as the text is now, which the new base is written in.
    JournalInfo info = info_;
    info.encoding = text.encoding();
    info.fileEncoding = text.fileEncoding();
    info.lineBreaks = text.lineBreaks();
    info.file = {};
    const SaveSource source = text.fileSource();
    const QByteArray header = headerText(info, source.size);
    if (!writeAll(fd.get(), header.constData(), header.size(), 0))
        return giveUp();
    qint64 at = header.size();
    QByteArray later;
    const bool written = source.writeTo([&](const char *data, qsizetype length) {
        if (stopRequested())
            return false;
        if (!writeAll(fd.get(), data, length, at))
            return false;
        at += length;
        journalFailed = !keepEditsDurable(&later);
        return !journalFailed;
    });
    if (!written || at != header.size() + source.size)
        return giveUp();
    // The edits of the last moments, in both, then the swap.
    journalFailed = !keepEditsDurable(&later);
    if (journalFailed || !writeAll(fd.get(), later.constData(), later.size(), at) || ::fdatasync(fd.get()) != 0
        || ::renameat(folder_.get(), name.constData(), folder_.get(), name_.constData()) != 0)
        return giveUp();
    fd_ = std::move(fd);
    end_ = at + later.size();
    // The rename durable: else a crash may bring back the old journal,
    // whole but larger.
    ::fsync(folder_.get());
    return true;
}

namespace {

// The lowest CPU and I/O priority for the calling thread: a copy of
// gigabytes yields to the window's thread and its reads. Best effort, not
// idle, so that a busy disk still lets it end.
void yieldToTheWindow()
{
    const auto thread = ::syscall(SYS_gettid);
    ::setpriority(PRIO_PROCESS, id_t(thread), 19);
    constexpr int kWhoProcess = 1;
    constexpr int kBestEffortLowest = (2 << 13) | 7;
    ::syscall(SYS_ioprio_set, kWhoProcess, thread, kBestEffortLowest);
}

} // namespace

void Journal::run()
{
    // The base on a thread of its own, ended once it is written: the
    // records after it keep the journal thread's own priority, which a
    // thread may lower but not raise again.
    bool baseWritten = false;
    int error = 0;
    const auto copy = [&] {
        baseWritten = writeBase();
        error = errno;
    };
    try {
        std::thread copier([&] {
            yieldToTheWindow();
            copy();
        });
        copier.join();
    } catch (const std::system_error &) {
        copy();
    }
    if (!baseWritten) {
        fail(error);
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    baseWritten_ = true;
    written_.notify_all();
    for (;;) {
        // Sleeps without a timeout while nothing changes.
        wake_.wait(lock, [this] { return stop_ || !pending_.empty(); });
        if (stop_)
            break;
        wake_.wait_for(lock, kGatherTime, [this] { return stop_; });
        if (stop_)
            break;
        std::shared_ptr<const TextBuffer> rebaseText;
        QByteArray records;
        if (pending_.front().rebaseText) {
            rebaseText = std::move(pending_.front().rebaseText);
            pending_.pop_front();
        } else {
            records = takeRecords();
        }
        writing_ = true;
        lock.unlock();
        const bool ok = rebaseText ? writeRebase(*rebaseText) : appendRecords(records);
        const int error = errno;
        rebaseText.reset();
        lock.lock();
        writing_ = false;
        if (!ok) {
            lock.unlock();
            fail(error);
            return;
        }
        written_.notify_all();
    }
    written_.notify_all();
}

QString OrphanJournal::path() const
{
    return journalPath(name_);
}

JournalReplay OrphanJournal::replay(qint64 limit)
{
    JournalReplay replay = replayJournal(fd_.get(), header_, limit);
    validLength_ = replay.validLength;
    fileBytes = std::exchange(replay.fileBytes, QByteArray());
    return replay;
}

QString OrphanJournal::setAside()
{
    if (!fd_.isOpen())
        return {};
    const QByteArray aside = "set-aside-" + name_;
    if (::renameat(folder_.get(), name_.constData(), folder_.get(), aside.constData()) != 0)
        return {};
    ::fsync(folder_.get());
    fd_.close();
    return journalPath(aside);
}

void OrphanJournal::discard()
{
    if (!fd_.isOpen())
        return;
    ::unlinkat(folder_.get(), name_.constData(), 0);
    fd_.close();
}

std::vector<OrphanJournal> orphanJournals()
{
    std::vector<OrphanJournal> found;
    const PrivateFolder folder = openExistingPrivateFolder(recoveryFolderPath());
    if (folder.status != FolderStatus::Opened)
        return found;
    FileDescriptor folderFd(folder.fd);
    QList<QByteArray> names;
    QList<QByteArray> rebases;
    if (DIR *listing = ::fdopendir(::dup(folderFd.get()))) {
        while (const dirent *entry = ::readdir(listing)) {
            const QByteArray name(entry->d_name);
            if (name.startsWith("journal-") && name.endsWith(".orvane"))
                names.append(name);
            else if (name.startsWith("rebase-") && name.endsWith(".orvane"))
                rebases.append(name);
        }
        ::closedir(listing);
    }
    std::sort(names.begin(), names.end());
    for (const QByteArray &name : rebases) {
        FileDescriptor fd(::openat(folderFd.get(), name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        // Unlocked: its program is gone, and its journal still holds all.
        if (fd.get() >= 0 && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()
            && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(folderFd.get(), name.constData(), 0);
    }
    for (const QByteArray &name : names) {
        FileDescriptor fd(::openat(folderFd.get(), name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        // Empty: perhaps just made by a program that has not locked it yet.
        if (info.st_size == 0)
            continue;
        // A live program holds its journals' locks.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        const JournalHeader header = readJournalHeader(fd.get());
        if (header.status == JournalHeader::Status::OtherVersion || header.status == JournalHeader::Status::Unreadable
            || (header.status == JournalHeader::Status::Read && isRunningHere(header.pid, header.boot)))
            continue;
        if (header.status == JournalHeader::Status::Damaged || header.status == JournalHeader::Status::CutShort) {
            // Cut short before its base was whole: it holds nothing yet.
            ::unlinkat(folderFd.get(), name.constData(), 0);
            continue;
        }
        OrphanJournal orphan;
        orphan.info = header.info;
        orphan.header_ = header;
        orphan.name_ = name;
        orphan.folder_ = FileDescriptor(::dup(folderFd.get()));
        orphan.fd_ = FileDescriptor(::dup(fd.get()));
        found.push_back(std::move(orphan));
    }
    return found;
}
