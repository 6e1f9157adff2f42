#pragma once

#include <QByteArray>
#include <QString>

class QUrl;

// The pane's own address scheme: the page is at kPreviewScheme://kPreviewHost
// followed by its file's absolute path, so that the page's relative addresses
// resolve to files of its folder, which the pane then asks for through the
// same scheme.
inline constexpr char kPreviewScheme[] = "orvane-preview";
inline constexpr char kPreviewHost[] = "page";
// Where an unnamed document stands: nothing beside it is served.
inline constexpr char kUntitledPagePath[] = "/untitled.htm";

// The address the pane loads the page of the document at `documentPath` from
// (empty for a document with no name).
QUrl previewPageUrl(const QString &documentPath);

// What to answer a request of the pane for `url`.
struct PreviewAnswer {
    enum class Kind {
        // The document's text, saved or not.
        Page,
        // A regular file of the document's folder or one below it.
        File,
        // Any other address: outside that folder tree, not a regular file,
        // or of a document with no folder.
        Refused,
        // Inside the folder tree but not there.
        NotFound,
    };
    Kind kind = Kind::Refused;
    // For a file, its canonical path.
    QString filePath;
    // The content type, as "type/subtype".
    QByteArray mimeType;
};

// Decides from the address and the file system, reading no file's contents.
// Links are followed, but the file they lead to must lie in the tree too.
PreviewAnswer answerPreviewRequest(const QUrl &url, const QString &documentPath);

// The address a followed link of the page stands for outside the pane: the
// file itself for an address of the pane's own scheme, else the address.
// Empty for the pane's address of a document with no name: its relative
// links reach nothing.
QUrl linkTarget(const QUrl &url, const QString &documentPath);
