#pragma once

#include "linepieces.h"

#include <QList>
#include <QTextLayout>

#include <cstdint>

// The colours of the text, given to a piece when it is laid out. A piece's
// colours follow from its text and from a key, which is what the text before
// it leaves behind: a layout is coloured again when its key changes.
class PieceColouring {
public:
    // A key no colours are known for yet: the piece is shown plain until then.
    static constexpr std::uint32_t kUnknown = 0xffffffffu;
    // Whether a key far from everything known starts a scan toward it, or
    // is left unknown (for pieces laid out before they are shown).
    enum class Reach { Scan, KnownOnly };

    virtual std::uint32_t keyOf(const LinePiece &piece, Reach reach) const = 0;
    // The formats over the piece's shown text; only asked for a known key.
    virtual QList<QTextLayout::FormatRange> coloursOf(const LinePiece &piece) const = 0;

protected:
    ~PieceColouring() = default;
};
