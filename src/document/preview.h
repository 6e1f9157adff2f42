#pragma once

#include <QByteArray>

class QWidget;

#include <QString>

// Shows a document as the default web browser renders it: writes its bytes
// to the preview file, with a <base> for the folder of `documentPath` (empty
// for an unnamed document), and hands that file's URL to the shell, with
// `owner` as the requesting window. A preview file that cannot be written
// raises UserError "Cannot create file <path>" and the shell is not asked;
// a shell that can start nothing raises UserError too.
void previewInBrowser(const QByteArray &bytes, const QString &documentPath, QWidget *owner);
