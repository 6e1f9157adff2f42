#include "referencecodec.h"
#include "textbuffer.h"
#include "testsupport.h"

#include <QString>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// The stored form of a file's bytes, written apart from the buffer: every
// line break as one '\n'.
QByteArray folded(const QByteArray &bytes)
{
    // Relies on withCrLf() making \r\n of each kind of break first, after which one replacement is
    // enough: "a\r\r\nb" becomes "a\r\n\r\nb" and then "a\n\nb".
    return withCrLf(bytes).replace("\r\n", "\n");
}

std::vector<qsizetype> naiveLineStarts(const QByteArray &text)
{
    std::vector<qsizetype> starts{0};
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\n')
            starts.push_back(i + 1);
    }
    return starts;
}

// UTF-8 as shown, a leading BOM kept as U+FEFF (QString::fromUtf8 drops it).
QString shownUtf8(const QByteArray &bytes)
{
    // Random edits can put U+FEFF at the start of the text, where the buffer counts it as one
    // shown unit; without ConvertInitialBom the count here would be one short.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return utf8.decode(bytes);
}

bool isContinuation(char byte)
{
    // Bytes of the form 10xxxxxx do not begin a character: 0xA9 & 0xC0 is 0x80, while the lead
    // byte 0xC3 gives 0xC0.
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Puts the gap at `position` without changing the text, so that what
// follows reads across it.
void moveGapTo(TextBuffer &buffer, qsizetype position)
{
    buffer.replace(position, 0, QByteArray());
}

// The buffer holds `model`: its size, every line, every position's line,
// its bytes, its file form and its shown text.
void expectHolds(const TextBuffer &buffer, const QByteArray &model)
{
    ASSERT_EQ(buffer.size(), model.size());
    EXPECT_EQ(buffer.bytes(0, buffer.size()), model);
    EXPECT_EQ(buffer.fileBytes(), buffer.lineBreaks() == LineBreaks::Lf ? model : withCrLf(model));
    EXPECT_EQ(buffer.text(), decodeToText(model.constData(), model.size(), buffer.encoding()));

    const std::vector<qsizetype> starts = naiveLineStarts(model);
    ASSERT_EQ(buffer.lineCount(), qsizetype(starts.size()));
    qsizetype longest = 0;
    for (std::size_t line = 0; line < starts.size(); ++line) {
        const qsizetype end = line + 1 < starts.size() ? starts[line + 1] - 1 : model.size();
        EXPECT_EQ(buffer.lineStart(qsizetype(line)), starts[line]) << "line " << line;
        EXPECT_EQ(buffer.lineEnd(qsizetype(line)), end) << "line " << line;
        longest = std::max(longest, end - starts[line]);
        for (qsizetype p = starts[line]; p <= end; ++p)
            EXPECT_EQ(buffer.lineOf(p), qsizetype(line)) << "position " << p;
    }
    EXPECT_GE(buffer.longestLineHint(), longest);
}

class LoadedFile : public ::testing::TestWithParam<ByteFixture> {};

TEST_P(LoadedFile, HoldsOneBreakPerLineAndSavesItsBytes)
{
    const ByteFixture &row = GetParam();
    TextBuffer buffer;
    buffer.load(row.bytes);
    EXPECT_EQ(buffer.encoding(), row.encoding);
    expectHolds(buffer, folded(row.bytes));
    // expectHolds() takes the break style from the buffer itself. This form is worked out from the
    // file's bytes alone, so a wrongly detected style shows here.
    EXPECT_EQ(buffer.fileBytes(), savedUnedited(row.bytes));
    EXPECT_EQ(buffer.fileSize(), savedUnedited(row.bytes).size());
    EXPECT_EQ(buffer.text(), decodeDocument(row.bytes).text);
}

// Loading reads the bytes in blocks: breaks of every kind at every place in
// a block and across the edge between two, against the plain fold.
TEST(TextBuffer, LoadsRandomBreaksAtEveryPlaceInABlock)
{
    // \r and \n stand twice, so breaks come often and next to each other: 4 draws in 10, or 4 in 6
    // when only the first six entries are used. Those six are ASCII; the bytes above 0x7F and the
    // NUL need all ten.
    const char alphabet[] = {'\r', '\n', '\r', '\n', 'a', '<', '\xc3', '\xa9', '\xe9', '\0'};
    // The standard fixes what mt19937 returns for a seed, and % is used in place of a library
    // distribution, so the inputs are the same on every platform.
    std::mt19937 random(18u);
    for (int round = 0; round < 1500; ++round) {
        QByteArray bytes(qsizetype(random() % 300), Qt::Uninitialized);
        // Some rounds plain text, so that most blocks hold no break at all.
        const std::size_t kinds = round % 3 == 0 ? std::size(alphabet) : 6;
        for (char &byte : bytes)
            byte = alphabet[random() % kinds];
        SCOPED_TRACE(bytes.toHex().toStdString());
        TextBuffer buffer;
        buffer.load(bytes);
        EXPECT_EQ(buffer.encoding(), documentEncoding(bytes));
        const bool anyCr = bytes.contains('\r');
        // Lf needs at least one \n and no \r at all. A file without breaks, one with lone \r and a
        // mixed one all count as CrLf.
        EXPECT_EQ(buffer.lineBreaks(), !anyCr && bytes.contains('\n') ? LineBreaks::Lf : LineBreaks::CrLf);
        expectHolds(buffer, folded(bytes));
        // Stops at the first bad input, so that the hex trace names just one.
        if (HasFailure())
            return;
    }
}

// Pieces that a fold must see whole: a CR LF, lone CRs, and characters of
// UTF-8 both whole and broken (cut short, a surrogate, a stray continuation).
const QByteArray kEdgePieces[] = {
    "\r\n", "\r", "\r\r\n", "\n\r", "\xf0\x9f\x98\x80", "\xc3\xa9\r\n", "\xe2\x82", "\xed\xa0\x80", "\x80",
};

// Every piece ending on each side of the edges of 16, 32 and 64-byte blocks.
TEST(TextBuffer, LoadsPiecesAcrossTheEdgesOfItsBlocks)
{
    for (const QByteArray &piece : kEdgePieces) {
        for (const qsizetype edge : {16, 32, 64, 128, 192}) {
            for (qsizetype before = 0; before <= piece.size(); ++before) {
                QByteArray bytes(256, 'a');
                bytes[100] = '\n';
                bytes.replace(edge - before, piece.size(), piece);
                SCOPED_TRACE(bytes.toHex().toStdString());
                TextBuffer buffer;
                buffer.load(bytes);
                EXPECT_EQ(buffer.encoding(), documentEncoding(bytes));
                expectHolds(buffer, folded(bytes));
                if (HasFailure())
                    return;
            }
        }
    }
}

// The same as folded(), in one loop: fast enough for many large files.
QByteArray foldedInOneLoop(const QByteArray &bytes)
{
    QByteArray out(bytes.size(), Qt::Uninitialized);
    qsizetype size = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && i > 0 && bytes[i - 1] == '\r')
            continue;
        out[size++] = bytes[i] == '\r' ? '\n' : bytes[i];
    }
    out.truncate(size);
    return out;
}

// A large file is folded in ranges, four a thread: each piece across each
// place where the ranges of 2, 3 or 4 threads meet, in lines with CR LF,
// with LF and in one line, loads as the whole file would in one piece. The
// joins of one count of ranges are far apart, so each load puts the piece at
// all of them.
TEST(TextBuffer, LoadsALargeFileInRangesAsInOnePiece)
{
    constexpr qsizetype kSize = 8 * 1024 * 1024 + 1234;
    const auto filler = [](const char *lineBreak) {
        QByteArray bytes;
        bytes.reserve(kSize);
        while (bytes.size() < kSize)
            bytes += QByteArray("<p>some text in a paragraph</p>") + lineBreak;
        bytes.truncate(kSize);
        return bytes;
    };
    const QByteArray fillers[] = {filler("\r\n"), filler("\n"), filler("")};
    std::vector<std::vector<qsizetype>> joinSets;
    for (const qsizetype ranges : {8, 12, 16}) {
        std::vector<qsizetype> joins;
        for (qsizetype r = 1; r < ranges; ++r)
            joins.push_back(r * ((kSize + ranges - 1) / ranges));
        joinSets.push_back(joins);
    }
    for (const QByteArray &fill : fillers) {
        for (const QByteArray &piece : kEdgePieces) {
            for (const std::vector<qsizetype> &joins : joinSets) {
                for (qsizetype before = 0; before <= piece.size(); ++before) {
                    QByteArray bytes = fill;
                    for (const qsizetype join : joins)
                        bytes.replace(join - before, piece.size(), piece);
                    SCOPED_TRACE(piece.toHex().toStdString() + " at " + std::to_string(joins.size() + 1) + " ranges' joins less "
                                 + std::to_string(before));
                    TextBuffer buffer;
                    buffer.load(bytes);
                    const QByteArray model = foldedInOneLoop(bytes);
                    ASSERT_EQ(buffer.encoding(), documentEncoding(bytes));
                    ASSERT_EQ(buffer.lineBreaks(),
                              !bytes.contains('\r') && bytes.contains('\n') ? LineBreaks::Lf : LineBreaks::CrLf);
                    ASSERT_EQ(buffer.size(), model.size());
                    ASSERT_TRUE(buffer.bytes(0, buffer.size()) == model);
                    const std::vector<qsizetype> starts = naiveLineStarts(model);
                    ASSERT_EQ(buffer.lineCount(), qsizetype(starts.size()));
                    qsizetype longest = 0;
                    for (std::size_t line = 0; line < starts.size(); ++line) {
                        ASSERT_EQ(buffer.lineStart(qsizetype(line)), starts[line]) << "line " << line;
                        longest = std::max(longest, buffer.lineLength(qsizetype(line)));
                    }
                    ASSERT_GE(buffer.longestLineHint(), longest);
                    for (const qsizetype join : joins)
                        ASSERT_EQ(buffer.lineOf(join), qsizetype(std::upper_bound(starts.cbegin(), starts.cend(), join) - starts.cbegin()) - 1);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LoadedFile, ::testing::ValuesIn(byteFixtures()), byteFixtureName);
// A suite instantiated twice needs two prefixes, which keep the test names apart.
INSTANTIATE_TEST_SUITE_P(Separators, LoadedFile, ::testing::ValuesIn(utf8SeparatorFixtures()), byteFixtureName);

TEST(TextBuffer, IndexesTheLinesOfEachBreakStyle)
{
    // `starts` counts in the stored text, so the second line of "a\r\nb" is at 2 and not 3. "\n\r"
    // makes two breaks, as only \r followed by \n forms a pair.
    const struct {
        QByteArray bytes;
        std::vector<qsizetype> starts;
    } rows[] = {
        {"", {0}},
        {"abc", {0}},
        {"\n", {0, 1}},
        {"\r", {0, 1}},
        {"\r\n", {0, 1}},
        {"a\r\nb", {0, 2}},
        {"a\rb\r", {0, 2, 4}},
        {"\r\n\r\n", {0, 1, 2}},
        {"\n\r", {0, 1, 2}},
        {"a\r\r\nb", {0, 2, 3}},
    };
    for (const auto &row : rows) {
        TextBuffer buffer;
        buffer.load(row.bytes);
        std::vector<qsizetype> starts;
        for (qsizetype line = 0; line < buffer.lineCount(); ++line)
            starts.push_back(buffer.lineStart(line));
        EXPECT_EQ(starts, row.starts) << row.bytes.toHex().toStdString();
    }
}

TEST(TextBuffer, LoadReplacesEverythingBefore)
{
    TextBuffer buffer;
    buffer.load("caf\xc3\xa9\r\nline two\r\n");
    buffer.replace(0, 3, "x\ny\nz");
    buffer.load("one\rtwo");
    // Pure ASCII is read as UTF-8.
    EXPECT_EQ(buffer.encoding(), Encoding::Utf8);
    expectHolds(buffer, "one\ntwo");
}

// The index of a text past 4 GiB, tried with a limit of 64 bytes: starts
// loaded or edited past the limit take 8 bytes and keep their values, and
// every position still finds its line.
TEST(LineStarts, WidenWhenTheTextReachesTheirLimit)
{
    constexpr qsizetype kLimit = 64;
    const auto expectStarts = [](const LineStarts &starts, const std::vector<qsizetype> &model, qsizetype size) {
        ASSERT_EQ(starts.size(), qsizetype(model.size()));
        for (std::size_t i = 0; i < model.size(); ++i)
            EXPECT_EQ(starts[qsizetype(i)], model[i]) << "start " << i;
        for (qsizetype p = 0; p <= size; ++p) {
            const auto next = std::upper_bound(model.cbegin(), model.cend(), p);
            EXPECT_EQ(starts.lineOf(p), qsizetype(next - model.cbegin()) - 1) << "position " << p;
        }
    };
    for (const qsizetype loaded : {qsizetype(40), kLimit - 1, kLimit, qsizetype(100)}) {
        SCOPED_TRACE("loaded " + std::to_string(loaded));
        std::vector<qsizetype> model{0};
        for (qsizetype p = 10; p < loaded; p += 10)
            model.push_back(p);
        LineStarts starts(kLimit);
        bool wide = false;
        starts.assign(qsizetype(model.size()), loaded, [&](std::uint32_t *narrow, qsizetype *wideStarts) {
            wide = wideStarts != nullptr;
            for (std::size_t i = 0; i < model.size(); ++i) {
                if (narrow)
                    narrow[i] = std::uint32_t(model[i]);
                else
                    wideStarts[i] = model[i];
            }
        });
        EXPECT_EQ(wide, loaded >= kLimit);
        EXPECT_EQ(starts.isWide(), loaded >= kLimit);
        expectStarts(starts, model, loaded);

        // 30 bytes with two breaks inserted at 5, taking the text past the
        // limit; then 20 bytes from 1 on removed, with those two breaks.
        starts.replace(1, 1, {8, 20}, 30, loaded + 30);
        model.insert(model.begin() + 1, {8, 20});
        for (std::size_t i = 3; i < model.size(); ++i)
            model[i] += 30;
        EXPECT_TRUE(starts.isWide());
        expectStarts(starts, model, loaded + 30);
        const qsizetype last = starts.lineOf(20) + 1;
        starts.replace(1, last, {}, -20, loaded + 10);
        model.erase(model.begin() + 1, model.begin() + last);
        for (std::size_t i = 1; i < model.size(); ++i)
            model[i] -= 20;
        expectStarts(starts, model, loaded + 10);
    }
}

// `position` and `length` count in the folded text, not in `initial`, and `inserted` must already
// have '\n' as its only break. `name` becomes part of the test's name, so it has to be unique and
// free of spaces.
struct Edit {
    const char *name;
    QByteArray initial;
    qsizetype position;
    qsizetype length;
    QByteArray inserted;
};

class Edited : public ::testing::TestWithParam<Edit> {};

// Every edit runs with the gap first at the start, in the middle and at the
// end, so that the moved bytes and the shifted line starts are read across it
// from both sides.
TEST_P(Edited, KeepsTheLineIndexWhereverTheGapWas)
{
    const Edit &edit = GetParam();
    const QByteArray initial = folded(edit.initial);
    QByteArray expected = initial;
    expected.replace(edit.position, edit.length, edit.inserted);
    const qsizetype end = edit.position + edit.length;
    // `edit.position` and `end` put the gap right before and right after the removed bytes. In
    // short texts some of the five places coincide, which only repeats a check.
    for (const qsizetype gap : {qsizetype(0), initial.size() / 2, edit.position, end, initial.size()}) {
        SCOPED_TRACE("gap at " + std::to_string(gap));
        TextBuffer buffer;
        buffer.load(edit.initial);
        moveGapTo(buffer, gap);
        buffer.replace(edit.position, edit.length, edit.inserted);
        expectHolds(buffer, expected);
    }
}

// RemoveAcrossLines folds to "ab\ncd\nef\ngh", loses bytes 1 to 8 with three breaks in them and
// leaves "agh". ReplaceOneWithLines turns "abcdef\ngh" into "ab\nX\nY\nef\ngh", so two lines
// become five.
INSTANTIATE_TEST_SUITE_P(
    Edits, Edited,
    ::testing::Values(
        Edit{"InsertAtStart", "ab\r\ncd\r\n", 0, 0, "xy"},
        Edit{"InsertInMiddle", "ab\r\ncd\r\n", 5, 0, "xy"},
        Edit{"InsertAtEnd", "ab\r\ncd", 5, 0, "xy"},
        Edit{"InsertBreakAtStart", "ab\r\ncd", 0, 0, "\n"},
        Edit{"InsertBreakBeforeBreak", "ab\r\ncd", 2, 0, "\n"},
        Edit{"InsertBreakAfterBreak", "ab\r\ncd", 3, 0, "\n"},
        Edit{"InsertBreakAtEnd", "ab\r\ncd", 5, 0, "\n"},
        Edit{"InsertLines", "ab\r\ncd\r\nef", 4, 0, "1\n\n2\n3"},
        Edit{"InsertIntoEmpty", "", 0, 0, "a\nb\n"},
        Edit{"RemoveWithinLine", "abcd\r\nef", 1, 2, ""},
        Edit{"RemoveBreak", "ab\r\ncd\r\nef", 2, 1, ""},
        Edit{"RemoveFirstBreak", "\r\nab", 0, 1, ""},
        Edit{"RemoveLastBreak", "ab\r\n", 2, 1, ""},
        Edit{"RemoveAcrossLines", "ab\r\ncd\r\nef\r\ngh", 1, 8, ""},
        Edit{"RemoveWholeLines", "ab\r\ncd\r\nef\r\n", 3, 6, ""},
        Edit{"RemoveEverything", "ab\r\ncd\r\nef", 0, 8, ""},
        Edit{"ReplaceLinesWithOne", "ab\r\ncd\r\nef\r\ngh", 2, 7, "XY"},
        Edit{"ReplaceOneWithLines", "abcdef\r\ngh", 2, 2, "\nX\nY\n"},
        Edit{"ReplaceBreakWithBreaks", "ab\r\ncd", 2, 1, "\n\n\n"},
        Edit{"ReplaceSameLength", "ab\r\ncd\r\nef", 1, 3, "1\n2"}),
    [](const ::testing::TestParamInfo<Edit> &info) { return std::string(info.param.name); });

// Five characters of one, two, three and four bytes, then an ASCII one.
// The bytes held from any position, with the gap anywhere, are the text's
// from there on, and stay so when the buffer is edited while they are held.
TEST(TextBuffer, HoldsTheBytesFromAPositionWithoutMovingTheGap)
{
    const QByteArray file = allByteValues() + "\nsecond line\n" + allByteValues();
    TextBuffer buffer;
    buffer.load(file);
    const QByteArray stored = folded(file);
    for (const qsizetype gap : {qsizetype(0), qsizetype(1), stored.size() / 2, stored.size() - 1, stored.size()}) {
        for (const qsizetype from : {qsizetype(0), gap - 1, gap, gap + 1, stored.size() / 3, stored.size()}) {
            if (from < 0 || from > stored.size())
                continue;
            moveGapTo(buffer, gap);
            TextBuffer::HeldRuns held = buffer.heldFrom(from);
            ASSERT_EQ(held.first.toByteArray() + held.second.toByteArray(), stored.mid(from))
                << "gap " << gap << " from " << from;
            EXPECT_TRUE(held.first.isEmpty() || from < gap) << "gap " << gap << " from " << from;
            const QByteArray before = held.first.toByteArray() + held.second.toByteArray();
            buffer.replace(from, 0, "edit");
            EXPECT_EQ(held.first.toByteArray() + held.second.toByteArray(), before) << "gap " << gap << " from " << from;
            buffer.replace(from, 4, {});
            ASSERT_EQ(buffer.bytes(0, buffer.size()), stored);
        }
    }
}

// Five characters of one, two, three and four bytes, then an ASCII one.
const QByteArray kMixedUtf8("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80" "b");
// Where each character starts, and the end of the text: the widths 1, 2, 3, 4 and 1 add up to 11.
// The b above is a literal of its own because it is a hex digit and would be read into the \x80
// escape.
const std::vector<qsizetype> kMixedStarts{0, 1, 3, 6, 10, 11};

TEST(TextBuffer, DecodesAnyRangeAcrossTheGap)
{
    const QByteArray utf8 = kMixedUtf8 + "\n" + kMixedUtf8;
    const QByteArray single = allByteValues();
    for (const QByteArray &file : {utf8, single}) {
        TextBuffer buffer;
        buffer.load(file);
        const QByteArray stored = folded(file);
        std::vector<qsizetype> starts;
        for (qsizetype p = 0; p <= stored.size(); ++p) {
            if (p == stored.size() || !isContinuation(stored[p]) || buffer.encoding() == Encoding::SingleByte)
                starts.push_back(p);
        }
        for (const qsizetype gap : starts) {
            moveGapTo(buffer, gap);
            for (std::size_t i = 0; i < starts.size(); i += buffer.encoding() == Encoding::Utf8 ? 1 : 37) {
                for (std::size_t j = i; j < starts.size(); ++j) {
                    const QByteArray range = stored.mid(starts[i], starts[j] - starts[i]);
                    ASSERT_EQ(buffer.decode(starts[i], starts[j] - starts[i]),
                              decodeToText(range.constData(), range.size(), buffer.encoding()))
                        << "gap " << gap << " range " << starts[i] << "-" << starts[j];
                }
            }
            for (qsizetype p = 0; p < stored.size(); ++p)
                ASSERT_EQ(buffer.at(p), stored[p]) << "gap " << gap << " position " << p;
        }
    }
}

TEST(TextBuffer, KeepsAUtf8ByteOrderMarkAsAShownCharacter)
{
    TextBuffer buffer;
    buffer.load("\xef\xbb\xbf<p>\xc3\xa9</p>");
    ASSERT_EQ(buffer.encoding(), Encoding::Utf8);
    EXPECT_EQ(buffer.text(), QChar(0xFEFF) + QString::fromUtf16(u"<p>\u00e9</p>"));
    // The mark takes 3 bytes but one shown unit, so 4 bytes decode to two characters and shown
    // offset 1 is byte 3.
    EXPECT_EQ(buffer.decode(0, 4), QChar(0xFEFF) + QStringLiteral("<"));
    EXPECT_EQ(buffer.shownLength(0, buffer.size()), buffer.text().size());
    EXPECT_EQ(buffer.positionOfShown(1), 3);
}

// The helpers on each byte of the mixed line, with the gap at each character
// start so that the bytes of one character may lie on both sides of it.
TEST(TextBuffer, FindsCharacterStartsInUtf8)
{
    // Both tables are indexed by byte position, 0 to 11. Position 4 is the second byte of the €,
    // which starts at 3 and is followed by the emoji at 6. At the end of the text both give 11.
    const std::vector<qsizetype> startOf{0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 11};
    const std::vector<qsizetype> nextOf{1, 3, 3, 6, 6, 6, 10, 10, 10, 10, 11, 11};
    for (const qsizetype gap : kMixedStarts) {
        SCOPED_TRACE("gap at " + std::to_string(gap));
        TextBuffer buffer;
        buffer.load(kMixedUtf8);
        ASSERT_EQ(buffer.encoding(), Encoding::Utf8);
        moveGapTo(buffer, gap);
        for (qsizetype p = 0; p <= kMixedUtf8.size(); ++p) {
            EXPECT_EQ(buffer.characterStart(p), startOf[std::size_t(p)]) << "position " << p;
            EXPECT_EQ(buffer.nextCharacter(p), nextOf[std::size_t(p)]) << "position " << p;
        }
        // There is nothing before the first character, so going back from 0 stays at 0.
        for (std::size_t i = 0; i < kMixedStarts.size(); ++i)
            EXPECT_EQ(buffer.previousCharacter(kMixedStarts[i]), kMixedStarts[i == 0 ? 0 : i - 1]);
    }
}

TEST(TextBuffer, CountsShownUnitsInUtf8)
{
    // a, é, € one unit each; the emoji two, as a surrogate pair.
    const std::vector<qsizetype> shownAtStart{0, 1, 2, 3, 5, 6};
    // Shown offset 4 falls inside the pair: its character's start.
    const std::vector<qsizetype> positionOf{0, 1, 3, 6, 6, 10, 11};
    for (const qsizetype gap : kMixedStarts) {
        SCOPED_TRACE("gap at " + std::to_string(gap));
        TextBuffer buffer;
        buffer.load(kMixedUtf8);
        moveGapTo(buffer, gap);
        for (std::size_t i = 0; i < kMixedStarts.size(); ++i) {
            const qsizetype p = kMixedStarts[i];
            EXPECT_EQ(buffer.shownOffset(p), shownAtStart[i]) << "position " << p;
            // A second answer, counted by decoding the bytes before p on their own, would show a
            // slip in the table.
            EXPECT_EQ(buffer.shownOffset(p), shownUtf8(kMixedUtf8.left(p)).size());
            for (std::size_t j = i; j < kMixedStarts.size(); ++j)
                EXPECT_EQ(buffer.shownLength(p, kMixedStarts[j] - p), shownAtStart[j] - shownAtStart[i]);
        }
        for (qsizetype shown = 0; shown < qsizetype(positionOf.size()); ++shown)
            EXPECT_EQ(buffer.positionOfShown(shown), positionOf[std::size_t(shown)]) << "shown " << shown;
        // Offsets outside the text are pulled to its nearest end.
        EXPECT_EQ(buffer.positionOfShown(-1), 0);
        EXPECT_EQ(buffer.positionOfShown(100), kMixedUtf8.size());
    }
}

// Offsets far into a document come from counts kept per block of bytes; an
// edit must make the counts after it be taken again.
TEST(TextBuffer, CountsShownUnitsFarIntoAnEditedDocument)
{
    QByteArray text;
    // Each line is 12 bytes and 7 shown units, and 25600 of them make exactly 307200 bytes.
    while (text.size() < 300 * 1024)
        text += kMixedUtf8 + "\n";
    TextBuffer buffer;
    buffer.load(text);
    QByteArray model = text;
    auto expectCounts = [&buffer, &model] {
        for (qsizetype p : {qsizetype(0), qsizetype(65535), qsizetype(65536), qsizetype(140000), model.size() / 2, model.size()}) {
            // A fixed place may fall inside a character, or past the end once the text has shrunk.
            // At first 65536 is the second byte of a € and moves back to 65535; the 5461 lines
            // before it, 7 units each, and 2 more units give shown offset 38229.
            p = buffer.characterStart(std::min(p, model.size()));
            const qsizetype shown = shownUtf8(model.left(p)).size();
            EXPECT_EQ(buffer.shownOffset(p), shown) << "position " << p;
            EXPECT_EQ(buffer.positionOfShown(shown), p) << "position " << p;
        }
    };
    expectCounts();
    // A four-byte character early on shifts every later count by two units.
    const qsizetype at = buffer.characterStart(70000);
    buffer.replace(at, 0, "\xf0\x9f\x98\x80");
    model.insert(at, "\xf0\x9f\x98\x80");
    expectCounts();
    const qsizetype from = buffer.characterStart(1000);
    // Both ends are taken before the removal, while the positions still hold. From 999 to 199999
    // go 199000 bytes, and the 108205 left are fewer than the 140000 that expectCounts asks for.
    const qsizetype to = buffer.characterStart(200000);
    buffer.replace(from, to - from, "x");
    model.replace(from, to - from, "x");
    expectCounts();
}

// Bytes that would be a UTF-8 character are two characters of a single-byte
// file: one byte, one character, one shown unit.
TEST(TextBuffer, TreatsEachByteAsACharacterInTheSingleByteMapping)
{
    // 0xFF cannot occur in UTF-8, so the whole file is taken as single-byte. The gap at 4 splits
    // the bytes 3 to 6, which would otherwise be one emoji.
    const QByteArray bytes("\xff\xc3\xa9\xf0\x9f\x98\x80\x80");
    TextBuffer buffer;
    buffer.load(bytes);
    ASSERT_EQ(buffer.encoding(), Encoding::SingleByte);
    moveGapTo(buffer, 4);
    for (qsizetype p = 0; p <= bytes.size(); ++p) {
        EXPECT_EQ(buffer.characterStart(p), p);
        EXPECT_EQ(buffer.nextCharacter(p), std::min(p + 1, bytes.size()));
        EXPECT_EQ(buffer.previousCharacter(p), std::max(p - 1, qsizetype(0)));
        EXPECT_EQ(buffer.shownOffset(p), p);
        EXPECT_EQ(buffer.positionOfShown(p), p);
    }
    EXPECT_EQ(buffer.text().size(), bytes.size());
}

struct Storable {
    const char *name;
    Encoding encoding;
    QString text;
    QByteArray bytes;
};

class StorableText : public ::testing::TestWithParam<Storable> {};

TEST_P(StorableText, IsInTheBuffersEncodingWithOneBreak)
{
    TextBuffer buffer;
    buffer.load(GetParam().encoding == Encoding::Utf8 ? QByteArray("\xc3\xa9") : QByteArray("\xe9"));
    ASSERT_EQ(buffer.encoding(), GetParam().encoding);
    EXPECT_EQ(buffer.storable(GetParam().text), GetParam().bytes);
}

// What the encoding cannot hold becomes a decimal character reference: U+03B1 is 945, U+1F600 is
// 128512. U+0080 needs one as well, because the byte 0x80 stands for €, while U+0081 keeps its own
// byte. A lone surrogate has no UTF-8 form, so U+DC00 is written as 56320 even there. U+2028 and
// U+2029 turn into one break each.
INSTANTIATE_TEST_SUITE_P(
    Characters, StorableText,
    ::testing::Values(
        Storable{"CrLf", Encoding::SingleByte, QStringLiteral("a\r\nb"), "a\nb"},
        Storable{"LoneCr", Encoding::SingleByte, QStringLiteral("a\rb\r"), "a\nb\n"},
        Storable{"CrThenCrLf", Encoding::SingleByte, QStringLiteral("a\r\r\nb"), "a\n\nb"},
        Storable{"LfCr", Encoding::SingleByte, QStringLiteral("a\n\rb"), "a\n\nb"},
        Storable{"Separators", Encoding::SingleByte, QString::fromUtf16(u"a\u2028b\u2029c"), "a\nb\nc"},
        Storable{"SeparatorsInUtf8", Encoding::Utf8, QString::fromUtf16(u"\u00e9\r\n\u2028\u2029\r"), "\xc3\xa9\n\n\n\n"},
        Storable{"Windows1252", Encoding::SingleByte, QString::fromUtf16(u"\u20ac\u201c\u00e9\u00ff\u0081"), "\x80\x93\xe9\xff\x81"},
        Storable{"NulKept", Encoding::SingleByte, QString(QChar(0)), QByteArray(1, '\0')},
        Storable{"Greek", Encoding::SingleByte, QString::fromUtf16(u"\u03b1"), "&#945;"},
        Storable{"Emoji", Encoding::SingleByte, QString::fromUtf16(u"\U0001F600"), "&#128512;"},
        Storable{"UnmappedC1", Encoding::SingleByte, QString(QChar(0x80)), "&#128;"},
        Storable{"GreekInUtf8", Encoding::Utf8, QString::fromUtf16(u"\u03b1"), "\xce\xb1"},
        Storable{"EmojiInUtf8", Encoding::Utf8, QString::fromUtf16(u"\U0001F600"), "\xf0\x9f\x98\x80"},
        Storable{"LoneSurrogateInUtf8", Encoding::Utf8, QString(QChar(0xDC00)) + u'x', "&#56320;x"}),
    [](const ::testing::TestParamInfo<Storable> &info) { return std::string(info.param.name); });

// Past the room a load leaves, the gap has to grow, both at once and a
// character at a time, and the text after it has to move out of the way.
TEST(TextBuffer, GrowsPastTheGapLeftOnLoad)
{
    TextBuffer buffer;
    buffer.load("<html>\r\n</html>\r\n");
    QByteArray model = folded("<html>\r\n</html>\r\n");

    QByteArray big;
    for (int i = 0; big.size() < 100 * 1024; ++i)
        big += "<p>paragraph " + QByteArray::number(i) + "</p>\n";
    // Position 7 is right after "<html>\n" in the folded text, so the closing tag has to end up
    // behind the whole insertion.
    buffer.replace(7, 0, big);
    model.replace(7, 0, big);
    expectHolds(buffer, model);

    // Typing at the end of the inserted text, then at the very start.
    qsizetype caret = 7 + big.size();
    for (int i = 0; i < 70 * 1024; ++i) {
        // Every 61st character is a break, so the line index grows along with the text, by 1175
        // lines over 71680 characters.
        const QByteArray typed(1, i % 61 == 60 ? '\n' : char('a' + i % 26));
        buffer.replace(caret, 0, typed);
        model.replace(caret, 0, typed);
        ++caret;
    }
    expectHolds(buffer, model);
    buffer.replace(0, 0, big);
    model.replace(0, 0, big);
    expectHolds(buffer, model);
    // Keeps the first and last 10 bytes with one break between them, 21 bytes in all. The buffer
    // is edited before the model because the length comes from the model's old size.
    buffer.replace(10, model.size() - 20, "\n");
    model.replace(10, model.size() - 20, "\n");
    expectHolds(buffer, model);
}

struct RandomRun {
    const char *name;
    QByteArray file;
    // What gets typed: whole characters of the file's encoding.
    std::vector<QByteArray> pieces;
    std::uint32_t seed;
};

class RandomEdits : public ::testing::TestWithParam<RandomRun> {};

// Random edits against a plain byte array edited with QByteArray::replace.
TEST_P(RandomEdits, MatchAPlainByteArray)
{
    const RandomRun &run = GetParam();
    std::mt19937 random(run.seed);
    // Gives 0 to n - 1, and n must not be 0. The + 1 in the calls below sees to that when the text
    // is empty and also lets an edit reach its very end.
    auto below = [&random](qsizetype n) { return qsizetype(random() % std::uint32_t(n)); };

    TextBuffer buffer;
    buffer.load(run.file);
    QByteArray model = folded(run.file);
    expectHolds(buffer, model);

    // A fatal failure in expectHolds() returns only from there, so the loop has to check for it.
    // Each step builds on the text of the one before, and going on would repeat the same failure.
    for (int step = 0; step < 1500 && !HasFatalFailure(); ++step) {
        qsizetype position = buffer.characterStart(below(model.size() + 1));
        // Mostly short edits, as typing and deleting make; now and then a
        // long removal or a paste.
        const qsizetype reach = below(8) == 0 ? model.size() - position : std::min<qsizetype>(8, model.size() - position);
        // `position` is itself a character start, so moving back from a place at or after it
        // cannot pass it, and the length is never negative.
        const qsizetype end = buffer.characterStart(position + below(reach + 1));
        QByteArray inserted;
        // One step in ten inserts up to 399 pieces, the others up to 3. With none the step is a
        // pure removal, or changes nothing.
        const qsizetype pieces = below(10) == 0 ? below(400) : below(4);
        for (qsizetype i = 0; i < pieces; ++i)
            inserted += run.pieces[std::size_t(below(qsizetype(run.pieces.size())))];

        SCOPED_TRACE("step " + std::to_string(step) + ": replace " + std::to_string(end - position) + " at " +
                     std::to_string(position) + " with " + std::to_string(inserted.size()));
        buffer.replace(position, end - position, inserted);
        model.replace(position, end - position, inserted);
        expectHolds(buffer, model);
        if (buffer.encoding() == Encoding::Utf8) {
            // Holds because both ends of an edit are character starts and the pieces are whole
            // characters.
            ASSERT_TRUE(model.isValidUtf8());
            const qsizetype p = buffer.characterStart(below(model.size() + 1));
            EXPECT_EQ(buffer.shownOffset(p), shownUtf8(model.left(p)).size());
            // The way there and back ends at p because p is a character start; an offset inside a
            // surrogate pair would lead back to the start of its character.
            EXPECT_EQ(buffer.positionOfShown(buffer.shownOffset(p)), p);
        }
    }
}

// In the first file 0x93 and 0x94 stand among ASCII bytes, which is not valid UTF-8, so it loads
// as single-byte. The last run begins with no text at all, where 0 is the only position to edit
// at.
INSTANTIATE_TEST_SUITE_P(
    Seeded, RandomEdits,
    ::testing::Values(
        RandomRun{"SingleByte", "<html>\r\n<body>\r<p>\x93quoted\x94</p>\n\r\n</body>\r\n</html>",
                  {"a", "<", "\n", "\x80", "\xe9", QByteArray(1, '\0'), "\n\n"}, 20240611u},
        RandomRun{"Utf8", "<p>Caf\xc3\xa9\r\n\xe2\x82\xac \xf0\x9f\x98\x80</p>\r\n\r\n",
                  {"a", "\n", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xef\xbb\xbf"}, 7u},
        RandomRun{"StartsEmpty", "", {"x", "\n", "yz\n"}, 99u}),
    [](const ::testing::TestParamInfo<RandomRun> &info) { return std::string(info.param.name); });

} // namespace
