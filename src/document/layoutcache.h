#pragma once

#include "linepieces.h"
#include "piececolouring.h"
#include "textdocument.h"
#include "wrap.h"

#include <QFont>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <unordered_map>

// A piece as laid out, in rows of one font.
struct PieceLayout {
    qsizetype end = 0;
    QTextLayout layout;
    int rows = 1;
    // What the piece's colours were found from.
    std::uint32_t colourKey = PieceColouring::kUnknown;
};

// What an input method is composing at the caret: shown, not yet in the
// document.
struct Preedit {
    QString text;
    QList<QTextLayout::FormatRange> formats;
    // Where in `text` its own cursor is.
    int cursor = 0;
};

// What laying a piece out ahead of its showing did.
struct AheadLayout {
    // False when the cache was full: nothing was laid out.
    bool kept = true;
    // It was not laid out already.
    bool laidOut = false;
    int rows = 1;
};

// The layouts of the pieces that were on screen, kept across edits as long as
// their text and piece are unchanged, so that a keystroke lays out one piece.
class LayoutCache {
public:
    // Laid-out pieces kept; beyond this the cache starts afresh.
    static constexpr std::size_t kMaxLayouts = 4096;

    LayoutCache(const TextDocument &document, const LinePieces &pieces);

    // Lays out anew from here on; `wrapWidth` is what wrapped rows may fill.
    void setStyle(const QFont &font, Wrap wrap, qreal wrapWidth, int rowHeight);
    // Colours the pieces from here on; none leaves them plain.
    void setColouring(const PieceColouring *colouring);
    PieceLayout &layout(const LinePiece &piece) const;
    // Lays a piece out before it is shown, in the colours known without a
    // scan; a layout already there stays. Nothing is laid out once the cache
    // is full, so that laying out ahead never drops what is on screen.
    AheadLayout layOutAhead(const LinePiece &piece);
    int rowsOf(const LinePiece &piece) const;
    // The rows of a piece if it is laid out already.
    std::optional<int> knownRows(const LinePiece &piece) const;
    // Unwrapped, the widest row laid out since the style was set.
    qreal widestRow() const { return widestRow_; }

    // After an edit of `removed` bytes at `position`, in the lines that
    // spanned `from` to `to`, which moved the text after it by `delta` bytes.
    // The pieces must already have been told.
    void keepAfterEdit(qsizetype from, qsizetype to, qsizetype position, qsizetype removed, qsizetype delta);
    void clear() { layouts_.clear(); }
    // A new document: no composing, no widest row.
    void reset();

    const Preedit &preedit() const { return preedit_; }
    void setPreedit(Preedit preedit);
    // Where `position` is in its piece's layout: at the caret, after the
    // composed text's own cursor.
    int shownIndex(const LinePiece &piece, qsizetype position) const;

private:
    PieceLayout &layOut(const LinePiece &piece, std::uint32_t colourKey) const;

    const TextDocument &document_;
    const LinePieces &pieces_;
    QFont font_;
    bool wrapping_ = true;
    qreal wrapWidth_ = 1;
    int rowHeight_ = 1;
    Preedit preedit_;
    const PieceColouring *colouring_ = nullptr;
    mutable qreal widestRow_ = 0;
    mutable std::unordered_map<qsizetype, std::unique_ptr<PieceLayout>> layouts_;
};
