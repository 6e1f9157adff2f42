#pragma once

#include "textbuffer.h"

#include <QByteArray>
#include <QString>

// What the status bar says about a document's encoding, and the one-click
// fix it offers: an edit of the document's text.
struct EncodingAdvice {
    QString text;  // empty: nothing to say
    QString fix;   // the fix's caption; empty: none
    // The fix replaces `length` bytes at `position` with `bytes`.
    qsizetype position = 0;
    qsizetype length = 0;
    QByteArray bytes;
};

// Why the encoding in use is not the declared one (nothing to fix there); a
// <meta> charset that names another encoding than the one the page is saved
// in (the fix names it right); or a UTF-8 page that declares no encoding
// (the fix adds <meta charset="utf-8"> after <head>).
EncodingAdvice adviseOnEncoding(const TextBuffer &buffer);

// The same advice, worked out again only when what it rests on changed: the
// first 1024 bytes, where a declaration is looked for, and the encoding in
// use. The status bar asks at every keystroke.
class EncodingAdviser {
public:
    const EncodingAdvice &adviseOn(const TextBuffer &buffer);

private:
    bool known_ = false;
    QByteArray head_;
    QByteArray encoding_;
    EncodingSource source_ = EncodingSource::None;
    QString note_;
    EncodingAdvice advice_;
};
