#pragma once

#include "livepreviewpane.h"

#include <QWebEngineUrlSchemeHandler>

// Serves a pane's requests of the preview scheme: the document's current
// text, and read-only the files of its folder tree (see answerPreviewRequest).
class PreviewSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    PreviewSchemeHandler(const PreviewHost &host, QObject *parent);
    void requestStarted(QWebEngineUrlRequestJob *job) override;

    // Registers the scheme with the engine; before the engine starts.
    static void registerScheme();
    // The size of the page last served, in bytes.
    qsizetype pageSize() const { return pageSize_; }

private:
    const PreviewHost &host_;
    qsizetype pageSize_ = 0;
};
