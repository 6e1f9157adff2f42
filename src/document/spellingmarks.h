#pragma once

#include "editorpainter.h"
#include "spellingtext.h"
#include "textdocument.h"

#include <QObject>
#include <QTimer>

#include <optional>
#include <vector>

class Editor;
class QAction;
class QMenu;
class SpellingDictionaries;

// The misspelled words of the text on screen, marked with a wavy underline
// in the spelling colour (and in the gutter). Only the rows shown are read:
// the text is cut into stretches (a line, or about kStretchBytes of a long
// one, cut after a space or a '>'), and each stretch keeps what the scan left
// at its end and the words found wrong in it, until an edit before its end.
// While typing nothing is read again: the marks after an edit move with the
// text, and the stretches it touched are read again after a pause. The
// language of a word is that of the nearest lang= within kReachBack before
// the rows shown (else the page's <html lang>, else the desktop's).
class SpellingMarks : public QObject, private PaintProvider, private DocumentObserver {
    Q_OBJECT
public:
    static constexpr qsizetype kStretchBytes = 4096;
    static constexpr qsizetype kReachBack = 64 * 1024;
    // The stretches kept at most, beyond those on screen.
    static constexpr std::size_t kMostStretches = 4096;
    static constexpr int kPause = 250; // ms without an edit

    // All must outlive the marks.
    SpellingMarks(Editor &editor, TextDocument &document, SpellingDictionaries &dictionaries, QObject *parent = nullptr);
    ~SpellingMarks() override;

    void setOn(bool on);
    bool isOn() const { return on_; }

    struct Misspelling {
        qsizetype start = 0;
        qsizetype end = 0;
        QString word;
        QByteArray lang;
    };
    // The misspelled word at `position` (its start to its end, both
    // included), as the marks show it.
    std::optional<Misspelling> misspellingAt(qsizetype position);
    // The misspellings within the bytes, read now if need be; for tests and
    // benchmarks.
    std::vector<Misspelling> misspellingsIn(qsizetype from, qsizetype to);
    // The context menu's items for the word at `position`, after those of
    // the menu and a separator: up to five suggestions (each replaces the
    // word as one undo step), "Add to dictionary" and "Ignore". The items of
    // the menu's last showing go first; none for a word spelled right or no
    // position.
    void addMenuItems(QMenu &menu, std::optional<qsizetype> position);

protected:
    // A tool tip over a marked word names it and the dictionary.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Wrong {
        qsizetype start;
        qsizetype end;
        QByteArray lang;
    };
    struct Stretch {
        qsizetype start = 0;
        qsizetype end = 0;
        SpellingScan::State endState;
        // The words not yet looked up, and those found wrong.
        std::vector<SpellingWord> words;
        std::vector<Wrong> wrong;
    };

    std::vector<TextMark> marks(qsizetype from, qsizetype to) const override;
    void aboutToChange(qsizetype, qsizetype) override {}
    void changed(const DocumentChange &change) override;
    void reset() override;

    // The stretches over the bytes, read and looked up as far as the lexer's
    // state and the dictionaries allow.
    void readStretches(qsizetype from, qsizetype to) const;
    qsizetype stretchStartOf(qsizetype position) const;
    qsizetype stretchEnd(qsizetype start) const;
    qsizetype cutAfter(qsizetype candidate, qsizetype lineEnd) const;
    // The scan's state at a stretch's start; none while the lexer's state
    // there is not known yet.
    std::optional<SpellingScan::State> stateAt(qsizetype start) const;
    Stretch *stretchAt(qsizetype start) const;
    Stretch &readStretch(qsizetype start, SpellingScan::State state) const;
    void lookUp(Stretch &stretch) const;
    QByteArray pageLang() const;
    void forget();

    Editor &editor_;
    TextDocument &document_;
    SpellingDictionaries &dictionaries_;
    bool on_ = false;
    // What was read, kept as painting asks: sorted by start, not
    // overlapping.
    mutable std::vector<Stretch> stretches_;
    // The marks of stretches an edit went before, moved with the text until
    // the pause reads them again.
    std::vector<Wrong> moved_;
    QTimer pause_;
    mutable std::optional<QByteArray> pageLang_;
    std::vector<QAction *> menuItems_;
};
