/*
 * Caches whether the clipboard holds text: a change only marks the answer as unknown, and the next
 * hasText call asks and keeps the reply.
 */
#include "clipboardstate.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

ClipboardState &ClipboardState::instance()
{
    static ClipboardState *state = new ClipboardState;
    return *state;
}

// Parented to the application object, which therefore has to exist before the first instance()
// call.
ClipboardState::ClipboardState() : QObject(QGuiApplication::instance())
{
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        hasText_ = Known::Unknown;
        Q_EMIT changed();
    });
}

bool ClipboardState::hasText()
{
    if (hasText_ == Known::Unknown) {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        hasText_ = data && data->hasText() ? Known::Yes : Known::No;
    }
    return hasText_ == Known::Yes;
}

void ClipboardState::replaceText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}
