#include "laidoutdocument.h"

#include <gtest/gtest.h>

namespace {

class LayoutsOfADocument : public ::testing::Test, public LaidOutDocument {
protected:
    void SetUp() override
    {
        QByteArray bytes;
        for (std::size_t i = 0; i < LayoutCache::kMaxLayouts + 8; ++i)
            bytes += "<p>" + QByteArray::number(qulonglong(i)) + "</p>\n";
        document.load(bytes);
    }
    LinePiece pieceOfLine(qsizetype line) const { return pieces.at(document.buffer().lineStart(line)); }
};

// Laying out ahead fills the cache up to its bound and no further, keeping
// what is there; a piece to be shown is laid out even when the cache is full,
// which still holds no more than its bound.
TEST_F(LayoutsOfADocument, LayingOutAheadStopsAtTheBoundAndKeepsWhatIsThere)
{
    for (qsizetype line = 0; line < qsizetype(LayoutCache::kMaxLayouts) - 1; ++line)
        layouts.ensureLaidOut(pieceOfLine(line));
    const AheadLayout last = layouts.layOutAhead(pieceOfLine(LayoutCache::kMaxLayouts - 1));
    EXPECT_TRUE(last.kept);
    EXPECT_TRUE(last.laidOut);
    const AheadLayout again = layouts.layOutAhead(pieceOfLine(LayoutCache::kMaxLayouts - 1));
    EXPECT_TRUE(again.kept);
    EXPECT_FALSE(again.laidOut);

    const AheadLayout full = layouts.layOutAhead(pieceOfLine(LayoutCache::kMaxLayouts));
    EXPECT_FALSE(full.kept);
    EXPECT_FALSE(layouts.knownRows(pieceOfLine(LayoutCache::kMaxLayouts)));
    EXPECT_TRUE(layouts.knownRows(pieceOfLine(0)));
    EXPECT_TRUE(layouts.knownRows(pieceOfLine(LayoutCache::kMaxLayouts - 1)));

    layouts.ensureLaidOut(pieceOfLine(LayoutCache::kMaxLayouts));
    EXPECT_TRUE(layouts.knownRows(pieceOfLine(LayoutCache::kMaxLayouts)));
    std::size_t known = 0;
    for (qsizetype line = 0; line < document.buffer().lineCount(); ++line)
        known += layouts.knownRows(pieceOfLine(line)).has_value();
    EXPECT_LE(known, LayoutCache::kMaxLayouts);
    // Whichever layouts made room, their pieces show as before when asked again.
    for (const qsizetype line : {qsizetype(0), qsizetype(LayoutCache::kMaxLayouts) - 1}) {
        EXPECT_EQ(layouts.rowsOf(pieceOfLine(line)), 1) << line;
        EXPECT_EQ(layouts.ensureLaidOut(pieceOfLine(line)).layout.text(), QStringLiteral("<p>%1</p>").arg(line)) << line;
    }
}

// What an input method composes is laid out again in the piece at the caret
// and in the piece that showed it before; every other layout is kept.
TEST_F(LayoutsOfADocument, ComposingLaysOutOnlyThePiecesThatShowIt)
{
    const auto laidOut = [&](std::initializer_list<qsizetype> lines) {
        std::vector<qsizetype> known;
        for (const qsizetype line : lines) {
            if (layouts.knownRows(pieceOfLine(line)))
                known.push_back(line);
        }
        return known;
    };
    for (qsizetype line = 0; line < 4; ++line)
        layouts.ensureLaidOut(pieceOfLine(line));
    const qsizetype inLineOne = document.buffer().lineStart(1) + 2;
    document.setSelection(inLineOne, inLineOne);

    layouts.setPreedit({QStringLiteral("\u304b"), {}, 1});
    EXPECT_EQ(laidOut({0, 1, 2, 3}), (std::vector<qsizetype>{0, 2, 3}));
    layouts.ensureLaidOut(pieceOfLine(1));

    // The caret moved on while composing: the piece it left still shows the
    // composed text until the input method says what comes of it.
    const qsizetype inLineThree = document.buffer().lineStart(3);
    document.setSelection(inLineThree, inLineThree);
    layouts.setPreedit({});
    EXPECT_EQ(laidOut({0, 1, 2, 3}), (std::vector<qsizetype>{0, 2}));
}

} // namespace
