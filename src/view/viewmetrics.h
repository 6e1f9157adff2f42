#pragma once

#include "wrap.h"

#include <QFont>
#include <QTextCharFormat>

#include <algorithm>

class QPalette;

// How the view's text is shown, as one value: what lays out and paints
// (LayoutCache, RowMap, EditorPainter, the gutter, the scroll) holds it by
// const reference. Whoever changes it raises `revision` (`update` does), so
// that what was computed from it can tell it is stale. The viewport's height
// is not in it: a change of height alone lays nothing out anew.
struct ViewMetrics {
    QFont font;
    Wrap wrap = Wrap::On;
    // What wrapped rows may fill, and the room left on each side of the text.
    qreal wrapWidth = 1;
    int margin = 4;
    int rowHeight = 1;
    qreal averageCharWidth = 1;
    // The width of a space: a selected line break is shown this wide.
    qreal spaceWidth = 1;
    // Tab stops, in spaces.
    int tabWidth = 8;
    // The mark of a search match, in the colours of the palette's set
    // (light or dark, as its base is).
    QTextCharFormat matchMark;
    // The wavy underlines of the page's problems and of misspelled words, in
    // the same set.
    QTextCharFormat errorMark;
    QTextCharFormat warningMark;
    QTextCharFormat spellingMark;
    quint64 revision = 0;

    bool wrapping() const { return wrap == Wrap::On; }
    qreal tabStop() const { return std::max<qreal>(1, spaceWidth * tabWidth); }

    // Takes the font's measures, wrapping at `viewportWidth` less the
    // margins, and the mark's colours from `palette`; the revision goes up.
    void update(const QFont &newFont, Wrap newWrap, int viewportWidth, const QPalette &palette);
    // The colours alone; the revision goes up.
    void updateColours(const QPalette &palette);
};
