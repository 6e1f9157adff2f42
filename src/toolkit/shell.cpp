#include "shell.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

class DesktopShell : public Shell {
public:
    void openUrl(const QUrl &url, QWidget *) override
    {
        // xdg-open runs detached; whether a program was found is the
        // desktop's business, not ours.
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
