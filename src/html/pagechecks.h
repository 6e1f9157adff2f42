#pragma once

#include "documenttext.h"
#include "markupwindow.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <vector>

class JobControl;

// One thing wrong with a page, where it is.
struct PageProblem {
    enum class Severity : std::uint8_t { Error, Warning };
    Severity severity = Severity::Error;
    // The bytes it is about, in the text.
    qsizetype start = 0;
    qsizetype end = 0;
    // Where `start` is, from 1: its line and its column in characters (a tab
    // and a multibyte character count one).
    qsizetype line = 1;
    qsizetype column = 1;
    QString message;
};

// The page as the document holds it.
struct PageText {
    QByteArrayView bytes; // every line break a '\n'
    Encoding encoding = Encoding::Utf8;
    // The document's folder, which local links are read against; empty for a
    // document never saved, whose links are not checked.
    QString folder;
};

struct PageCheckResult {
    std::vector<PageProblem> problems; // in the order of the text
    qsizetype notListed = 0;           // found beyond the limit
    bool stopped = false;              // the job was asked to stop
};

// Marks are kept for this many problems; the rest are only counted.
inline constexpr qsizetype kProblemLimit = 10000;

// Our own checks of a page: a duplicate id, an <img> without alt, a local
// href or src naming no file in the document's folder, a #fragment naming no
// id (or <a name>) in the page. Nothing leaves the machine. `control`, when
// given, is asked to stop between pieces of the text.
PageCheckResult checkPage(const PageText &page, JobControl *control = nullptr, qsizetype limit = kProblemLimit);
