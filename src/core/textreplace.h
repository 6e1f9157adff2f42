#pragma once

#include "textdocument.h"
#include "textsearch.h"

#include <QByteArray>

#include <vector>

// Replaces each of `matches` (in order, not overlapping) with `replacement`,
// already storable, as one undo step. The edits are made in pieces of about a
// megabyte from the last to the first, so neither the history nor the line
// index ever handles the whole document at once. Returns how many were
// replaced.
qsizetype replaceMatches(TextDocument &document, const std::vector<TextMatch> &matches, const QByteArray &replacement);

// Where `position`, before the replacements, lies after them; a position
// inside a match goes to the end of its replacement.
qsizetype positionAfterReplacing(const std::vector<TextMatch> &matches, qsizetype replacementSize, qsizetype position);
