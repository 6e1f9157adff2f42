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

// Red for an error, amber for a warning, violet for a misspelled word (apart
// from both, and from the tags' blue), lighter on a dark base.
struct ProblemColours {
    QRgb error;
    QRgb warning;
    QRgb spelling;
};
constexpr ProblemColours kLightProblems{0xd01010, 0xd08000, 0x9020c0};
constexpr ProblemColours kDarkProblems{0xff6b6b, 0xffc040, 0xd090ff};

QTextCharFormat wavyUnderline(QRgb colour)
{
    QTextCharFormat format;
    format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    format.setUnderlineColor(QColor(colour));
    return format;
}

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
    const bool dark = palette.color(QPalette::Base).lightness() < 128;
    const MarkColours &mark = dark ? kDarkMark : kLightMark;
    matchMark = QTextCharFormat();
    matchMark.setBackground(QColor(mark.background));
    matchMark.setForeground(QColor(mark.foreground));
    const ProblemColours &problems = dark ? kDarkProblems : kLightProblems;
    errorMark = wavyUnderline(problems.error);
    warningMark = wavyUnderline(problems.warning);
    spellingMark = wavyUnderline(problems.spelling);
    ++revision;
}
