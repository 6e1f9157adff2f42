#pragma once

#include <QApplication>

#include <functional>

// The program's title: its error box caption.
inline constexpr char16_t kApplicationTitle[] = u"Orvane  HTML Editor";

// Runs one event handler of ours. A UserError (or any other exception) it
// raises ends the handler there and is shown in the error box; the program
// then goes on. Returns false when the handler failed. Every entry point that
// Qt calls goes through here, so no exception ever unwinds through Qt's code.
bool guardedCall(const std::function<void()> &handler);

// Connects a signal to a handler that runs through guardedCall.
template <typename Sender, typename Signal, typename Context, typename Handler>
void connectHandler(Sender *sender, Signal signal, Context *context, Handler handler)
{
    QObject::connect(sender, signal, context, [handler] { guardedCall(handler); });
}

// The application object: the last line of defence for an exception that
// still reaches the event loop.
class OrvaneApplication : public QApplication {
    Q_OBJECT
public:
    OrvaneApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
