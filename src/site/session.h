#pragma once

#include "textfile.h"
#include "wrap.h"

#include <QRect>
#include <QString>

#include <vector>

// How a document's window was shown inside the frame.
enum class WindowShow { Normal, Maximized, Minimized };

// One document of a session: its file and where the user was in it. Never its
// text: unsaved text comes back through the recovery journal alone.
struct SessionDocument {
    QString path;
    // The selection in characters of the shown text; the caret at its end.
    qsizetype selectionStart = 0;
    qsizetype selectionLength = 0;
    WindowShow show = WindowShow::Maximized;
    // The window's place in the frame while shown normal.
    QRect geometry;
    // The first character shown at the top of the view.
    qsizetype top = 0;
    Wrap wrap = Wrap::On;
    // The window's font size counter (Is1Click, Ds1Click), in points.
    int fontSize = kDefaultFontSize;

    static constexpr int kDefaultFontSize = 8;

    bool operator==(const SessionDocument &other) const
    {
        return path == other.path && selectionStart == other.selectionStart &&
               selectionLength == other.selectionLength && show == other.show && geometry == other.geometry &&
               top == other.top && wrap == other.wrap && fontSize == other.fontSize;
    }
};

// What a normal Exit leaves for the next start to reopen.
struct Session {
    QString folder;
    std::vector<SessionDocument> documents;
    // The document the user worked in, or -1.
    int active = -1;
    // The frame's own place and size, and where its docks are
    // (QMainWindow::saveGeometry and saveState); empty when not kept.
    QByteArray frameGeometry{};
    QByteArray frameState{};

    bool operator==(const Session &other) const
    {
        return folder == other.folder && documents == other.documents && active == other.active &&
               frameGeometry == other.frameGeometry && frameState == other.frameState;
    }
};

// The session file's bytes (JSON) and back. What cannot be read of a file
// (another program's bytes, a hand edit gone wrong) is left out: an entry
// without a path, a negative caret, an unknown window state. What an older
// file does not hold (the view's top, wrap, font size, the frame) is taken
// as a new window has it.
QByteArray encodeSession(const Session &session);
Session decodeSession(const QByteArray &bytes);

// $XDG_CONFIG_HOME/orvane-html/session.json.
QString sessionFilePath();
// Written through the program's safe save: the old file stays on a failure.
SaveResult writeSession(const Session &session);
// The kept session; an empty one when there is none.
Session readSession();
// "Reopen last session at start", off until the user switches it on.
bool sessionReopensAtStart();
void setSessionReopensAtStart(bool on);
// Removes the kept session, so that no later start reopens it.
void forgetSession();
