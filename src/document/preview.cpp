#include "preview.h"

#include "messages.h"
#include "previewfile.h"
#include "shell.h"

#include <QUrl>

void previewInBrowser(const QByteArray &bytes, QWidget *owner)
{
    const PreviewResult result = writePreviewFile(bytes);
    if (result.status != PreviewStatus::Written)
        throw UserError(Messages::cannotCreateFile(result.path));
    Shell::instance().openUrl(QUrl::fromLocalFile(result.path), owner);
}
