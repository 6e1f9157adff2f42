#pragma once

#include "textsearch.h"

#include <QString>

// What was last searched for and replaced with, and how: one set for the
// whole program, so that a window that has not searched yet goes on with it.
struct SearchTerms {
    QString pattern;
    QString replacement;
    SearchOptions options;
    // Raised at each change, so that a find bar sees what it has not taken.
    quint64 revision = 0;
};
