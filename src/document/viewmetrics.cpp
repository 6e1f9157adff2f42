#include "viewmetrics.h"

#include <QFontMetricsF>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace {

// Dark text on amber on a light base; light text on a deep amber on a dark
// one, so that a match stands out and stays readable in either set.
struct MarkColours {
    QRgb background;
    QRgb foreground;
};
constexpr MarkColours kLightMark{0xffe066, 0x000000};
constexpr MarkColours kDarkMark{0x7a5a00, 0xffffff};

} // namespace

void ViewMetrics::update(const QFont &newFont, Wrap newWrap, int viewportWidth, const QPalette &palette)
{
    font = newFont;
    wrap = newWrap;
    const QFontMetricsF measures(font);
    rowHeight = std::max(1, int(std::ceil(measures.lineSpacing())));
    averageCharWidth = std::max<qreal>(1, measures.averageCharWidth());
    spaceWidth = measures.horizontalAdvance(u' ');
    wrapWidth = std::max(1, viewportWidth - 2 * margin);
    updateColours(palette);
}

void ViewMetrics::updateColours(const QPalette &palette)
{
    const MarkColours &mark = palette.color(QPalette::Base).lightness() < 128 ? kDarkMark : kLightMark;
    matchMark = QTextCharFormat();
    matchMark.setBackground(QColor(mark.background));
    matchMark.setForeground(QColor(mark.foreground));
    ++revision;
}
