#include "icons.h"

namespace {

QIcon bundledIcon(const QString &name)
{
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(name));
}

} // namespace

QIcon themeIcon(const QString &name)
{
    return QIcon::fromTheme(name, bundledIcon(name));
}

QIcon programIcon()
{
    return QIcon::fromTheme(QStringLiteral("orvane-html"), bundledIcon(QStringLiteral("orvane-html")));
}
