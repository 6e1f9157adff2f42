/*
 * Turns exceptions that escape a handler into an error box, so the program can go on. guardedCall
 * catches at the handler and returns false; notify catches what still gets as far as event
 * delivery. Both leave the sorting by type to one function, which rethrows the exception in
 * flight.
 */
#include "application.h"

#include "icons.h"
#include "messages.h"
#include "prompts.h"

#include <new>

namespace {

// Shows the exception being handled; called only from a catch block.
void reportCurrentException()
{
    QString message;
    QString reason;
    try {
        // With no exception in flight this would end the program through std::terminate.
        throw;
    } catch (const UserError &error) {
        message = error.message();
        reason = error.reason();
    } catch (const std::bad_alloc &) {
        // Stands before std::exception, its base class, which would otherwise take it.
        message = QStringLiteral("Out of memory");
    } catch (const std::exception &error) {
        message = QString::fromLocal8Bit(error.what());
    } catch (...) {
        message = QStringLiteral("Unexpected failure");
    }
    Prompts::instance().showError(Messages::errorBoxText(message), reason);
}

} // namespace

bool guardedCall(const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (...) {
        reportCurrentException();
    }
    return false;
}

OrvaneApplication::OrvaneApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("orvane-html"));
    setApplicationVersion(QStringLiteral(ORVANE_VERSION));
    setDesktopFileName(QStringLiteral("example.orvane.HtmlEditor"));
    setWindowIcon(programIcon());
}

bool OrvaneApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportCurrentException();
    }
    return true;
}
