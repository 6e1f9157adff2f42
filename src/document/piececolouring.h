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

    virtual std::uint32_t keyOf(const LinePiece &piece) const = 0;
    // The formats over the piece's shown text; only asked for a known key.
    virtual QList<QTextLayout::FormatRange> coloursOf(const LinePiece &piece) const = 0;

protected:
    ~PieceColouring() = default;
};
