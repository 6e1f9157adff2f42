#pragma once

#include "sitereplace.h"
#include "sitesearch.h"

#include <vector>

// What the site's find and replace in files reach of the document windows,
// which the frame owns.
class SiteDocuments {
public:
    // The open documents that have a file, each with a snapshot of its text.
    virtual std::vector<OpenText> openTexts() = 0;
    // Activates the window of `path`, opening the file when none has it, and
    // selects `match` there: where the text still holds that match, else
    // the first match after its line's start.
    virtual void showMatch(const QString &path, const TextMatch &match, qsizetype line, const SiteSearch &search) = 0;
    // The active document's selection when it is a short piece of one line,
    // to search for; else empty.
    virtual QString selectedPattern() = 0;
    // Replaces `matches` in the open document `file.openPath` as one undo
    // step, if it still holds the text searched.
    virtual ReplaceOutcome replaceInOpen(const SiteFileHits &file, const std::vector<TextMatch> &matches,
                                         const SiteSearch &search) = 0;

protected:
    ~SiteDocuments() = default;
};
