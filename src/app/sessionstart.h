#pragma once

#include "session.h"

class TMainFrame;

// The folder and the documents with a file name open in the frame, as the
// next start reopens them.
Session sessionOf(const TMainFrame &frame);

// The frame's place and size as the session left them; before it shows.
void restoreFrame(TMainFrame &frame, const Session &session);

// Reopens the folder and the files `session` names from disk, each file
// where the user left it.
// A file already open (a document the recovery brought back) keeps the
// window it has: the journal's text wins over the file's. The files (and the
// folder) that are gone are named in one error box and dropped from the kept
// session. Leaves the start-up's skeleton window when nothing could be opened.
void reopenSession(TMainFrame &frame, const Session &session);
