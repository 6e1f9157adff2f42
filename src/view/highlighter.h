#pragma once

#include "htmllexer.h"
#include "piececolouring.h"
#include "textdocument.h"

#include <QBasicTimer>
#include <QObject>
#include <QTextCharFormat>

#include <array>
#include <map>
#include <vector>

class QPalette;

// The HTML colours of a document's pieces. A piece is coloured from the
// lexer's state at its start, found from the nearest state known before it:
// one kept at every checkpoint of the document, or one noted at a piece
// shown earlier. An edit drops what lies after it. A state that would take
// more than a bounded scan is left to idle slices of the event loop, which
// say when it has arrived; until then the piece is plain.
class Highlighter : public QObject, public PieceColouring, private DocumentObserver {
    Q_OBJECT
public:
    static constexpr qsizetype kCheckpointBytes = 64 * 1024;
    // The most bytes lexed at once on the way to a piece; beyond this the
    // rest is scanned in slices.
    static constexpr qsizetype kScanBound = 1024 * 1024;

    explicit Highlighter(TextDocument &document, QObject *parent = nullptr);
    ~Highlighter() override;

    // Light or dark colours, as the palette's base is.
    void setPalette(const QPalette &palette);
    // What a kind of run is shown in; plain text has no format of its own.
    const QTextCharFormat &formatOf(HtmlToken kind) const { return formats_[std::size_t(kind)]; }
    // The lexer's state at `position`, if it is known within the bound; else
    // a scan toward it is started, if `reach` allows.
    std::optional<HtmlLexState> stateAt(qsizetype position, Reach reach = Reach::Scan) const;
    bool isScanning() const { return scanTimer_.isActive(); }

    std::uint32_t keyOf(const LinePiece &piece, Reach reach) const override;
    QList<QTextLayout::FormatRange> coloursOf(const LinePiece &piece) const override;

Q_SIGNALS:
    // A scan reached the state it was started for: pieces shown plain may
    // now be coloured.
    void coloursArrived();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void aboutToChange(qsizetype position, qsizetype removedLength) override;
    void changed(const DocumentChange &change) override;
    void reset() override;

    // Lexes from a known state to `to`, keeping the checkpoints it passes.
    HtmlLexState advance(qsizetype from, HtmlLexState state, qsizetype to) const;
    void forgetFrom(qsizetype position);
    qsizetype lastCheckpoint() const { return qsizetype(checkpoints_.size() - 1) * kCheckpointBytes; }

    TextDocument &document_;
    // The state at each multiple of kCheckpointBytes, as far as known.
    mutable std::vector<HtmlLexState> checkpoints_{HtmlLexState{}};
    // States noted at pieces' starts.
    mutable std::map<qsizetype, HtmlLexState> noted_;
    // The lexer's state a little after an edit, as it was before the edit.
    std::optional<HtmlLexState> followingBefore_;
    qsizetype followingDistance_ = 0;
    // Where a scan in slices is headed.
    mutable qsizetype scanTarget_ = 0;
    mutable QBasicTimer scanTimer_;
    std::array<QTextCharFormat, 11> formats_;
};
