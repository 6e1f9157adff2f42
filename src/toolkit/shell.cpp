#include "shell.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

class DesktopShell : public Shell {
public:
    bool openUrl(const QUrl &url, QWidget *) override
    {
        // xdg-open runs detached: false only when there is none to start.
        return QDesktopServices::openUrl(url);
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
