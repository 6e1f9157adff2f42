#pragma once

#include <QIcon>

// The desktop theme's icon `name`; where the theme has none, a small glyph
// drawn in the palette's text colour.
QIcon themeIcon(const QString &name, QChar fallbackGlyph);

// The program's own icon: angle brackets on a blue tile.
QIcon programIcon();
