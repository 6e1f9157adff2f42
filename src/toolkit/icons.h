#pragma once

#include <QIcon>

// The desktop theme's icon `name`, sharp at any scale; where the theme has
// none, the bundled drawing of the same name.
QIcon themeIcon(const QString &name);

// The program's own icon.
QIcon programIcon();
