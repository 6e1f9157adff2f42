#include "livepreviewplugin.h"

#include "previewpane.h"
#include "previewschemehandler.h"

#include <QOpenGLContext>
#include <QQuickWindow>
#include <QGuiApplication>
#include <QtGlobal>

#include <unistd.h>

// Qt's own, exported but not in a public header: the context the engine asks
// for the format of its surfaces.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();

LivePreviewPane *LivePreviewPlugin::createPane(PreviewHost host, QWidget *parent)
{
    static const bool engineReady = [] {
        // The engine's sandbox refuses to run as root (as CI and the tests
        // run): there, and only there, it goes without one.
        if (::geteuid() == 0)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        // The engine draws through OpenGL only when the program made a
        // shared context before its start, which would cost every start of
        // the editor: it draws in software instead, and gets a context of
        // its own made now, which it reads the default format from.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        if (!qt_gl_global_share_context()) {
            auto *context = new QOpenGLContext(qApp);
            context->create();
            qt_gl_set_global_share_context(context);
        }
        PreviewSchemeHandler::registerScheme();
        return true;
    }();
    Q_UNUSED(engineReady);
    return new PreviewPane(std::move(host), parent);
}
