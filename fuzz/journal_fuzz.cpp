// A journal file as a crash, a failing disk or another program may leave it,
// read back the way a start reads it: the header, then the records over the
// base, with a small memory limit. Whatever sizes the header and the records
// state, the read must stay within the limit and the file, and what it gives
// back must lie inside the file.
//
// The input's first byte chooses how the file is made from the rest:
//   bits 0-5  a hole of 2^n bytes (n 1 to 40; 0 for none) after the bytes,
//             so that stated sizes can point far past them yet inside the file
//   bit 6     every record found gets its right checksum first, so that the
//             positions and lengths behind the checksum are reached
#include "journal.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr qint64 kLimit = qint64(1) << 20;
constexpr qint64 kRecordFixed = 1 + 3 * 8;

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// CRC-32 (IEEE), bit by bit: slow, and independent of the reader's table.
quint32 checksum(const char *data, qint64 size)
{
    quint32 crc = 0xFFFFFFFFu;
    for (qint64 i = 0; i < size; ++i) {
        crc ^= quint8(data[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

quint64 number(const char *at)
{
    quint64 value = 0;
    for (int i = 0; i < 8; ++i)
        value |= quint64(quint8(at[i])) << (8 * i);
    return value;
}

// Walks the records as the reader does, writing each one's checksum.
void fixChecksums(QByteArray &bytes, qint64 from)
{
    qint64 at = from;
    while (at >= 0 && bytes.size() - at >= kRecordFixed + 4 && bytes.at(at) == 'E') {
        const quint64 inserted = number(bytes.constData() + at + 17);
        if (inserted > quint64(bytes.size() - at - kRecordFixed - 4))
            return;
        const qint64 length = kRecordFixed + qint64(inserted);
        const quint32 crc = checksum(bytes.constData() + at, length);
        for (int i = 0; i < 4; ++i)
            bytes[at + length + i] = char((crc >> (8 * i)) & 0xFF);
        at += length + 4;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int holeBits = data[0] & 0x3F;
    const bool fixRecords = data[0] & 0x40;
    QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qint64 hole = holeBits == 0 ? 0 : qint64(1) << std::min(holeBits, 40);

    static const int fd = ::memfd_create("journal", 0);
    if (fd < 0)
        fail("no memfd");
    if (fixRecords) {
        // Where the records start, as the header says it.
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, bytes.constData(), std::size_t(bytes.size()), 0) != bytes.size())
            fail("cannot write the journal");
        const JournalHeader header = readJournalHeader(fd);
        if (header.status == JournalHeader::Status::Read)
            fixChecksums(bytes, header.baseOffset + header.baseSize);
    }
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, bytes.constData(), std::size_t(bytes.size()), 0) != bytes.size()
        || ::ftruncate(fd, off_t(bytes.size() + hole)) != 0)
        fail("cannot write the journal");
    const qint64 fileSize = bytes.size() + hole;

    const JournalHeader header = readJournalHeader(fd);
    if (header.fileSize != fileSize)
        fail("header: wrong file size");
    if (header.status != JournalHeader::Status::Read)
        return 0;
    if (header.baseOffset < 0 || header.baseOffset > bytes.size() || header.baseSize < 0
        || header.baseSize > fileSize - header.baseOffset)
        fail("header: base outside the file");

    const JournalReplay replay = replayJournal(fd, header, kLimit);
    switch (replay.status) {
    case ReplayStatus::Replayed:
        if (replay.validLength < header.baseOffset + header.baseSize || replay.validLength > fileSize)
            fail("replay: records end outside the file");
        if (replay.fileBytes.size() > kLimit)
            fail("replay: text beyond the limit");
        break;
    case ReplayStatus::TooLarge:
        if (!replay.fileBytes.isEmpty())
            fail("replay: too large yet gave text");
        break;
    case ReplayStatus::Unreadable:
        fail("replay: a memory file could not be read");
    }
    return 0;
}
