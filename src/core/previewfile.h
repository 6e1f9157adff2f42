#pragma once

#include <QByteArray>
#include <QString>

enum class PreviewStatus {
    Written,
    Refused,  // the folder or the file is not safely ours: nothing was written
    Failed,   // the system could not create or write it
};

struct PreviewResult {
    PreviewStatus status = PreviewStatus::Failed;
    QString path;    // the preview file, also when it was not written
    QString reason;  // why not, for the curious; empty when written
};

// The preview file lives in a folder private to this user, so that nobody
// else can plant a link where the browser's file is written:
// $XDG_RUNTIME_DIR/orvane-html, or <temporary folder>/orvane-html-<uid>
// when XDG_RUNTIME_DIR is not an absolute path to a folder. When another user
// holds that name in the temporary folder, the first preview makes a fresh
// private folder beside it, <...>/orvane-html-<uid>-XXXXXX, used from then on.
QString previewFolderPath();
QString previewFilePath();

// Writes the document's bytes unchanged to the preview file, replacing it
// atomically so the browser never reads half a file. Creates the folder with
// mode 0700 when missing; refuses a folder that is a link, not a folder,
// another user's or writable by others, and a link or non-file at the
// preview path. Links are never followed.
PreviewResult writePreviewFile(const QByteArray &bytes);
