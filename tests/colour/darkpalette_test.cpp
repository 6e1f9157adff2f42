// Colours are shown as they are whatever the desktop's palette: a dark theme
// must not tint the swatches or the palette grid.
#include "tcolour.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QPalette darkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, Qt::white);
    return dark;
}

TEST(ColourDialogPalette, TrueColoursInLightAndDarkPalettes)
{
    const QPalette original = QApplication::palette();
    for (const QPalette &palette : {original, darkPalette()}) {
        SCOPED_TRACE(palette.color(QPalette::Window).name().toStdString());
        QApplication::setPalette(palette);
        TColour colour(nullptr, [](const QString &) {});
        colour.showMixer();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&colour));
        const QImage image = colour.grab().toImage();

        // Inside the preview swatch (silver) and cells of the grid, away from
        // the "FG" label of the selected cell.
        EXPECT_EQ(QColor(image.pixel(130, 280)), QColor(192, 192, 192));
        const struct {
            int cell;
            QColor colour;
        } cells[] = {{0, QColor(0, 0, 0)}, {9, QColor(255, 0, 0)}, {14, QColor(0, 255, 255)}, {15, QColor(255, 255, 255)}};
        for (const auto &cell : cells) {
            const QPoint inside(8 + 25 * (cell.cell % 4) + 6, 264 + 25 * (cell.cell / 4) + 6);
            EXPECT_EQ(QColor(image.pixel(inside)), cell.colour) << cell.cell;
        }
        // The red channel's fixed swatch.
        EXPECT_EQ(QColor(image.pixel(20, 20)), QColor(255, 0, 0));
    }
    QApplication::setPalette(original);
}

} // namespace
