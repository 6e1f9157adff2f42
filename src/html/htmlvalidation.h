#pragma once

#include "pagechecks.h"

#include <vector>

// Pages larger than this are not validated: the validator cannot be stopped
// once it runs, and its time and memory grow with the page.
inline constexpr qsizetype kLargestValidatedPage = 4 * 1024 * 1024;

// What the HTML validator (libtidy, only reporting: it never changes the
// text) says of the page, its warnings and errors, without those `isLeftOut`
// names. Each problem
// covers the tag it names, or the word where the validator points. Nothing
// for a page larger than kLargestValidatedPage.
std::vector<PageProblem> validatePage(const PageText &page);

// One of the validator's messages: its key ("UNKNOWN_ELEMENT"), its text,
// and the bytes of the page from where it points on.
struct ValidatorMessage {
    QByteArrayView key;
    QString text;
    QByteArrayView at;
};

// Whether the message is left out: the validator is wrong there about a
// valid HTML5 page, or it says what our own checks say.
bool isLeftOut(const ValidatorMessage &message);

// Our own checks and the validator's, in the order of the text, at most
// `limit` of them.
PageCheckResult mergeProblems(PageCheckResult own, std::vector<PageProblem> validated, qsizetype limit = kProblemLimit);
