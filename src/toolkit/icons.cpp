#include "icons.h"

#include <QCoreApplication>
#include <QHash>

namespace {

QIcon bundledIcon(const QString &name)
{
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(name));
}

} // namespace

QIcon themeIcon(const QString &name)
{
    // One icon per name for the whole run: every window shares its drawings,
    // rendered once into the pixmap cache rather than once per window.
    static QHash<QString, QIcon> icons;
    if (icons.isEmpty()) {
        // Let go of them with the application, while the icon engines exist.
        qAddPostRoutine([] { icons.clear(); });
    }
    auto found = icons.find(name);
    if (found == icons.end())
        found = icons.insert(name, QIcon::fromTheme(name, bundledIcon(name)));
    return *found;
}

QIcon programIcon()
{
    return QIcon::fromTheme(QStringLiteral("orvane-html"), bundledIcon(QStringLiteral("orvane-html")));
}
