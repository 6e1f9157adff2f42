#pragma once

#include "textdocument.h"
#include "textsearch.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What replaces one match of `groups` (the whole match first, as
// TextSearch::groups gives them) in `text`: `replacement` with \0 to \9 read as
// those groups (nothing for a group that took no part or does not exist) and
// \\ as one backslash; any other backslash stays as it is.
QByteArray expandReplacement(QByteArrayView replacement, QByteArrayView text,
                             const std::vector<std::optional<TextMatch>> &groups);

// What a replace-all is to replace: the matches of `search` in `text`, one
// after another from the start as TextSearch::matches walks them, with their
// bytes, and `replacement` (already storable) in a compact record; a regular
// expression's replacement is expanded for each match (expandReplacement),
// any other is taken as it is. After each match, and between pieces of a long
// stretch without one, `goOn(where the walk is)` is asked, and the walk stops,
// giving nullptr, when it says no.
std::shared_ptr<ReplacedMatches> findReplacements(const TextSearch &search, QByteArrayView text, QByteArray replacement,
                                                  const std::function<bool(qsizetype)> &goOn);

// The record of replacing `matches` (in order, not overlapping) of `text`,
// found by `search`, with `replacement` as findReplacements reads it.
std::shared_ptr<ReplacedMatches> replacementsOf(const TextSearch &search, QByteArrayView text,
                                                const std::vector<TextMatch> &matches, QByteArray replacement);
