#pragma once

#include <QByteArray>

class QWidget;

// Shows a document as the default web browser renders it: writes its bytes
// to the preview file and hands that file's URL to the shell, with `owner`
// as the requesting window. A preview file that cannot be written raises
// UserError "Cannot create file <path>" and the shell is not asked.
void previewInBrowser(const QByteArray &bytes, QWidget *owner);
