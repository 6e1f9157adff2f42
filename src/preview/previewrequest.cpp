/*
 * Turns a document's path into the pane's address, and such addresses back into an answer or a
 * file. A request is decided by its path: the document's own address first, then files whose
 * canonical path lies below the document's canonical folder. Nothing is remembered between calls,
 * so each one gets the document's path anew.
 */
#include "previewrequest.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

namespace {

PreviewAnswer refused()
{
    return {PreviewAnswer::Kind::Refused, {}, {}};
}

} // namespace

QUrl previewPageUrl(const QString &documentPath)
{
    QUrl url;
    url.setScheme(QString::fromLatin1(kPreviewScheme));
    url.setHost(QString::fromLatin1(kPreviewHost));
    url.setPath(documentPath.isEmpty() ? QString::fromLatin1(kUntitledPagePath)
                                       : QFileInfo(documentPath).absoluteFilePath());
    return url;
}

PreviewAnswer answerPreviewRequest(const QUrl &url, const QString &documentPath)
{
    if (url.scheme() != QLatin1String(kPreviewScheme) || url.host() != QLatin1String(kPreviewHost))
        return refused();
    const QString asked = QDir::cleanPath(url.path(QUrl::FullyDecoded));
    // Tested before the check for an empty path, so a document with no name still gets its page,
    // at kUntitledPagePath.
    if (asked == QDir::cleanPath(previewPageUrl(documentPath).path(QUrl::FullyDecoded)))
        return {PreviewAnswer::Kind::Page, {}, QByteArrayLiteral("text/html")};
    if (documentPath.isEmpty() || !asked.startsWith(u'/'))
        return refused();

    // Both sides are compared as canonical paths, so a folder opened through a link still matches
    // its files.
    const QString folder = QFileInfo(QFileInfo(documentPath).absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return refused();
    const QFileInfo file(asked);
    const QString canonical = file.canonicalFilePath();
    if (canonical.isEmpty()) {
        // Not there (or a dangling link): say so only for an address inside
        // the tree, so that the page learns nothing of other folders.
        const QString parent = QFileInfo(file.absolutePath()).canonicalFilePath();
        // The slash keeps siblings out: with the folder /site, the parent /site2 does not start
        // with "/site/".
        const bool inside = !parent.isEmpty() && (parent == folder || parent.startsWith(folder + u'/'));
        return inside && !file.isSymLink() ? PreviewAnswer{PreviewAnswer::Kind::NotFound, {}, {}} : refused();
    }
    if (!canonical.startsWith(folder + u'/') || !QFileInfo(canonical).isFile())
        return refused();
    const QMimeType type = QMimeDatabase().mimeTypeForFile(canonical, QMimeDatabase::MatchExtension);
    return {PreviewAnswer::Kind::File, canonical, type.name().toLatin1()};
}

QUrl linkTarget(const QUrl &url, const QString &documentPath)
{
    if (url.scheme() != QLatin1String(kPreviewScheme))
        return url;
    if (documentPath.isEmpty() || url.host() != QLatin1String(kPreviewHost))
        return {};
    QUrl file = QUrl::fromLocalFile(url.path(QUrl::FullyDecoded));
    // Set apart from the path, so a '#' in a file's name stays in the name. A query is not carried
    // over.
    file.setFragment(url.fragment(QUrl::FullyDecoded), QUrl::DecodedMode);
    return file;
}
