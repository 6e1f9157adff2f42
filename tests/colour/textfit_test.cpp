// The colour dialog's number fields hold three digits whole in the
// desktop's theme and font, not only in the small 8-point font their sizes
// were first chosen for: the fields grow, and the window with them, only as
// needed.
#include "tcolour.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionFrame>

#include <gtest/gtest.h>

namespace {

// The room a field's style leaves for text, less QLineEdit's own margins.
QSize textRoom(const QLineEdit *field)
{
    // The option is filled in as QLineEdit fills its own, with a frame width and the sunken state,
    // so that the style answers with the contents rectangle it gives a framed field.
    QStyleOptionFrame option;
    option.initFrom(field);
    option.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
    option.state |= QStyle::State_Sunken;
    const QRect contents = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
    // QLineEdit keeps 2 pixels free at the left and right and 1 above and below, so 4 come off the
    // width and 2 off the height.
    return contents.marginsRemoved(field->textMargins()).size() - QSize(2 * 2, 2 * 1);
}

TEST(ColourDialogText, FieldsAndButtonsHoldTheirTextInEveryThemeAndFont)
{
    // The name is kept rather than the pointer, since setStyle takes ownership and may delete the
    // style object it replaces.
    const QString original = QApplication::style()->name();
    ASSERT_TRUE(QStyleFactory::keys().contains(QStringLiteral("Adwaita-Dark"), Qt::CaseInsensitive))
        << "the Adwaita-Dark style (adwaita-qt6) is not installed";
    for (const char *style : {"Fusion", "Adwaita-Dark"}) {
        QApplication::setStyle(QString::fromLatin1(style));
        // 0 leaves the dialog in the font it starts with. Two styles and three sizes make six
        // dialogs, each constructed after its style is set.
        for (int points : {0, 14, 20}) {
            SCOPED_TRACE(std::string(style) + " " + std::to_string(points));
            TColour colour(nullptr, [](const QString &) {});
            if (points > 0)
                colour.setFont(QFont(QStringLiteral("MS Sans Serif"), points));
            // Read after setFont, so that any growth for the larger font is already in the
            // rectangle the children must fit.
            const QRect window = colour.rect();
            EXPECT_GE(colour.width(), 197);
            EXPECT_GE(colour.height(), 422);
            EXPECT_EQ(colour.minimumSize(), colour.maximumSize());
            // A null rectangle intersects nothing, so the first field passes and each later one is
            // held against its predecessor.
            QRect previous;
            for (const char *name : {"R2", "G2", "B2", "W2"}) {
                const auto *field = colour.findChild<QLineEdit *>(QLatin1String(name));
                ASSERT_NE(field, nullptr);
                const QFontMetrics metrics(field->font());
                const QSize room = textRoom(field);
                EXPECT_GE(room.width(), metrics.horizontalAdvance(QStringLiteral("255")) + 1) << name;
                EXPECT_GE(room.height(), metrics.height()) << name;
                EXPECT_TRUE(window.contains(field->geometry())) << name;
                EXPECT_FALSE(field->geometry().intersects(previous)) << name;
                previous = field->geometry();
                // R2 leads to R3, and so on. bottom() is the last row inside the field: one at y
                // 10 with height 20 ends at row 29, so the swatch may start at 30.
                const auto *swatch = colour.findChild<QWidget *>(QString::fromLatin1(name).replace(u'2', u'3'));
                EXPECT_GT(swatch->y(), field->geometry().bottom()) << name;
            }
            for (const char *name : {"BitBtn1", "BitBtn4"}) {
                const auto *button = colour.findChild<QPushButton *>(QLatin1String(name));
                EXPECT_GE(button->width(), button->sizeHint().width()) << name;
                EXPECT_GE(button->height(), button->sizeHint().height()) << name;
                EXPECT_TRUE(window.contains(button->geometry())) << name;
            }
        }
    }
    QApplication::setStyle(original);
}

} // namespace
