#include "previewschemehandler.h"

#include "previewrequest.h"

#include <QBuffer>
#include <QFile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

PreviewSchemeHandler::PreviewSchemeHandler(const PreviewHost &host, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent)
    , host_(host)
{
}

void PreviewSchemeHandler::registerScheme()
{
    QWebEngineUrlScheme scheme(kPreviewScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure, so that the page's https resources are not mixed content;
    // allowed to show file: addresses a page names itself, as a browser
    // shows a page opened from its file.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void PreviewSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const PreviewAnswer answer = answerPreviewRequest(job->requestUrl(), host_.documentPath());
    switch (answer.kind) {
    case PreviewAnswer::Kind::Page: {
        // The job reads its device later, on the engine's side: it owns it.
        PreviewPage page = host_.page();
        pageSize_ = page.bytes.size();
        auto *buffer = new QBuffer(job);
        buffer->setData(std::move(page.bytes));
        buffer->open(QIODevice::ReadOnly);
        job->reply(answer.mimeType + ";charset=" + page.charset, buffer);
        return;
    }
    case PreviewAnswer::Kind::File: {
        auto *file = new QFile(answer.filePath, job);
        if (!file->open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        job->reply(answer.mimeType, file);
        return;
    }
    case PreviewAnswer::Kind::NotFound:
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    case PreviewAnswer::Kind::Refused:
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
}
