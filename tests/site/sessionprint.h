#pragma once

#include "session.h"

#include <ostream>

// Failures show a session as its file's text.
inline void PrintTo(const Session &session, std::ostream *out)
{
    *out << encodeSession(session).toStdString();
}
