#pragma once

#include "linepieces.h"
#include "piececolouring.h"
#include "textdocument.h"
#include "viewmetrics.h"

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
    // It shows what an input method is composing.
    bool composed = false;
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
// Every call that may lay out or drop layouts is non-const; a layout it
// hands out stays valid until the next such call (a full cache starts
// afresh) or the next edit, so it is used at once and never kept.
class LayoutCache {
public:
    // Laid-out pieces kept; beyond this the cache starts afresh.
    static constexpr std::size_t kMaxLayouts = 4096;

    // Both must outlive the cache.
    LayoutCache(const TextDocument &document, const LinePieces &pieces, const ViewMetrics &metrics);

    // After the metrics changed: lays out anew from here on, when their
    // revision is not the one laid out with.
    void followMetrics();
    // Colours the pieces from here on; none leaves them plain.
    void setColouring(const PieceColouring *colouring);
    // The piece's layout, laid out now unless it is in the cache.
    PieceLayout &ensureLaidOut(const LinePiece &piece);
    // Lays a piece out before it is shown, in the colours known without a
    // scan; a layout already there stays. Nothing is laid out once the cache
    // is full, so that laying out ahead never drops what is on screen.
    AheadLayout layOutAhead(const LinePiece &piece);
    // The rows of a piece, laid out for it when wrapped.
    int rowsOf(const LinePiece &piece);
    // The rows of a piece if it is laid out already.
    std::optional<int> knownRows(const LinePiece &piece) const;
    // Unwrapped, the widest row laid out since the metrics changed.
    qreal widestRow() const { return widestRow_; }

    // After an edit of `removed` bytes at `position`, in the lines that
    // spanned `from` to `to`, which moved the text after it by `delta` bytes.
    // The pieces must already have been told.
    void keepAfterEdit(qsizetype from, qsizetype to, qsizetype position, qsizetype removed, qsizetype delta);
    void clear() { layouts_.clear(); }
    // A new document: no composing, no widest row.
    void reset();

    const Preedit &preedit() const { return preedit_; }
    // What is composed at the caret: only the piece that showed it before and
    // the one at the caret are laid out anew.
    void setPreedit(Preedit preedit);
    // Where `position` is in its piece's layout: at the caret, after the
    // composed text's own cursor.
    int shownIndex(const LinePiece &piece, qsizetype position) const;

private:
    PieceLayout &layOut(const LinePiece &piece, std::uint32_t colourKey);

    const TextDocument &document_;
    const LinePieces &pieces_;
    const ViewMetrics &metrics_;
    quint64 laidOutRevision_ = 0;
    Preedit preedit_;
    const PieceColouring *colouring_ = nullptr;
    qreal widestRow_ = 0;
    std::unordered_map<qsizetype, std::unique_ptr<PieceLayout>> layouts_;
};
