#pragma once

#include "textdocument.h"
#include "textsearch.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <vector>

// What a replace-all is to replace: the matches of `search` in `text`, one
// after another from the start as TextSearch::matches walks them, with their
// bytes, and `replacement` (already storable), in a compact record. After each
// match, and between pieces of a long stretch without one, `goOn(where the
// walk is)` is asked, and the walk stops, giving nullptr, when it says no.
std::shared_ptr<ReplacedMatches> findReplacements(const TextSearch &search, QByteArrayView text, QByteArray replacement,
                                                  const std::function<bool(qsizetype)> &goOn);

// The record of replacing `matches` (in order, not overlapping) of `text`.
std::shared_ptr<ReplacedMatches> replacementsOf(QByteArrayView text, const std::vector<TextMatch> &matches,
                                                QByteArray replacement);
