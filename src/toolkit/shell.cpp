#include "shell.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

class DesktopShell : public Shell {
public:
    void openUrl(const QUrl &url, QWidget *) override
    {
        // xdg-open runs detached; whether a program was found is the
        // desktop's business, not ours. Qt 6.4 has no way to ask the Wayland
        // compositor for an activation token to hand on (XDG_ACTIVATION_TOKEN),
        // so there the compositor alone decides whether the browser comes
        // to the front.
        QDesktopServices::openUrl(url);
    }
};

Shell *installed = nullptr;

} // namespace

Shell &Shell::instance()
{
    static DesktopShell desktop;
    return installed ? *installed : desktop;
}

void Shell::install(Shell *shell)
{
    installed = shell;
}
