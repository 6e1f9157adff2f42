#pragma once

#include "backgroundwork.h"
#include "htmllexer.h"
#include "piececolouring.h"
#include "textdocument.h"

#include <QBasicTimer>
#include <QObject>
#include <QTextCharFormat>

#include <array>
#include <map>
#include <memory>
#include <vector>

class QPalette;

// A state of the lexer and where it holds.
struct LexCheckpoint {
    qsizetype position = 0;
    HtmlLexState state;
    bool operator==(const LexCheckpoint &other) const
    {
        return position == other.position && state == other.state;
    }
};

class CheckpointBuild;

// The HTML colours of a document's pieces. A piece is coloured from the
// lexer's state at its start, found from the nearest state known before it:
// one kept at a checkpoint about every kCheckpointBytes, or one noted at a
// piece shown earlier. The checkpoints of a whole document are built on a
// thread of its own from a snapshot as soon as it is loaded, so that a jump
// anywhere finds its colours at once. An edit keeps those after it when the
// lexer's state just after the edit is what it was (the common case), and
// drops them when not; the rest is built again in the background. A state
// that would take more than a bounded scan on this thread waits for the
// build, which says when it has arrived; until then the piece is plain.
class Highlighter : public QObject, public PieceColouring, private DocumentObserver {
    Q_OBJECT
public:
    static constexpr qsizetype kCheckpointBytes = 64 * 1024;
    // The most bytes lexed at once on the way to a piece on this thread;
    // beyond this the piece waits for the build.
    static constexpr qsizetype kScanBound = 1024 * 1024;
    // From this many bytes on, the checkpoints are built in ranges side by
    // side.
    static constexpr qsizetype kSideBySideBytes = 16 * 1024 * 1024;

    explicit Highlighter(TextDocument &document, QObject *parent = nullptr);
    ~Highlighter() override;

    // Light or dark colours, as the palette's base is.
    void setPalette(const QPalette &palette);
    // What a kind of run is shown in; plain text has no format of its own.
    const QTextCharFormat &formatOf(HtmlToken kind) const { return formats_[std::size_t(kind)]; }
    // The lexer's state at `position`, if it is known within the bound; else
    // the build is asked to say when it arrives, if `reach` allows.
    std::optional<HtmlLexState> stateAt(qsizetype position, Reach reach = Reach::Scan) const;
    // A state was asked for that the build has not brought yet.
    bool isScanning() const { return scanTarget_ >= 0; }
    // The checkpoints reach the end of the document.
    bool isComplete() const;
    // A build of the checkpoints runs on its thread.
    bool isBuilding() const { return build_ != nullptr; }
    // Those known so far, in order, the first at 0; what the build has
    // found is taken in first.
    const std::vector<LexCheckpoint> &checkpoints() const;

    std::uint32_t keyOf(const LinePiece &piece, Reach reach) const override;
    QList<QTextLayout::FormatRange> coloursOf(const LinePiece &piece) const override;

Q_SIGNALS:
    // A state asked for arrived, or an edit changed the colours after it:
    // pieces shown may now be coloured anew.
    void coloursArrived();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void aboutToChange(qsizetype position, qsizetype removedLength) override;
    void changed(const DocumentChange &change) override;
    void reset() override;

    // Lexes from a known state to `to`, keeping the checkpoints it passes
    // beyond the last one known.
    HtmlLexState advance(qsizetype from, HtmlLexState state, qsizetype to) const;
    void forgetFrom(qsizetype position);
    // The build from the last checkpoint to the end, unless it runs or
    // there is nothing left to build.
    void startBuild() const;
    // Stops the build and keeps what it found.
    void stopBuild();
    // Takes in the checkpoints the build found since last asked.
    void takeFound() const;
    // From the build: the state asked for has arrived, or the build is done.
    void buildArrived(const CheckpointBuild *build, bool done);
    bool withinReach(qsizetype position) const;
    // Says when the state asked for is within reach, or asks the build to.
    void followTarget();

    TextDocument &document_;
    mutable std::vector<LexCheckpoint> checkpoints_{LexCheckpoint{}};
    // States noted at pieces' starts.
    mutable std::map<qsizetype, HtmlLexState> noted_;
    // During an edit: the checkpoints after it, at their places before it.
    std::vector<LexCheckpoint> held_;
    // The lexer's state a little after an edit, as it was before the edit.
    std::optional<HtmlLexState> followingBefore_;
    qsizetype followingDistance_ = 0;
    // The furthest state asked for that the build has yet to bring; -1 when
    // none.
    mutable qsizetype scanTarget_ = -1;
    // Between the two calls of an edit, no build starts over the bytes
    // about to change.
    bool editing_ = false;
    // After an edit left the checkpoints short: the build starts again a
    // little later, however many edits come meanwhile.
    QBasicTimer restartTimer_;
    mutable std::shared_ptr<CheckpointBuild> build_;
    mutable BackgroundWork work_;
    std::array<QTextCharFormat, 11> formats_;
};
