/*
 * Writes the preview copy, then asks the shell to open it; either step failing ends in a UserError
 * that names the preview file's path.
 */
#include "preview.h"

#include "messages.h"
#include "previewfile.h"
#include "shell.h"

#include <QUrl>

void previewInBrowser(const QByteArray &bytes, const QString &documentPath, QWidget *owner)
{
    const PreviewResult result = writePreviewFile(previewCopy(bytes, documentPath));
    if (result.status != PreviewStatus::Written)
        throw UserError(Messages::cannotCreateFile(result.path));
    if (!Shell::instance().openUrl(QUrl::fromLocalFile(result.path), owner))
        throw UserError(Messages::noBrowser(result.path));
}
