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
// what is there; laying out a piece to show it makes room as before.
TEST_F(LayoutsOfADocument, LayingOutAheadStopsAtTheBoundAndKeepsWhatIsThere)
{
    for (qsizetype line = 0; line < qsizetype(LayoutCache::kMaxLayouts) - 1; ++line)
        layouts.layout(pieceOfLine(line));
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

    layouts.layout(pieceOfLine(LayoutCache::kMaxLayouts));
    EXPECT_TRUE(layouts.knownRows(pieceOfLine(LayoutCache::kMaxLayouts)));
    EXPECT_FALSE(layouts.knownRows(pieceOfLine(0)));
}

} // namespace
