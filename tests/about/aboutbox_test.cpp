/*
 * Checks the about box through its named child widgets: its window properties, layout, links, ways
 * of closing, and what it keeps between showings. The fixture plays the frame: showFromFrame shows
 * the box and disables frameContents, and the callback given to the box counts closings and
 * enables frameContents again. Web addresses are read from the recording shell's requests. The
 * tests need a platform on which a window can become active.
 */
#include "recordingshell.h"
#include "taboutbox.h"

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

class AboutBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame.show();
        // Runs when the box reports its closing. The count lets a test tell one report from none
        // or several.
        box = std::make_unique<TAboutBox>(&frame, [this] {
            ++formCloses;
            frameContents.setEnabled(true);
        });
    }

    template <typename T = QWidget>
    T *control(const char *name) const
    {
        T *widget = box->findChild<T *>(QLatin1String(name));
        // A failed ASSERT returns without a value, which a function returning a pointer cannot do.
        // After a failed lookup the caller therefore gets null and has to check it before use
        // where a crash would matter.
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // What the frame's About command does: it disables what it holds, not
    // its own window, which would disable the box with it.
    void showFromFrame()
    {
        box->showNotice();
        frameContents.setEnabled(false);
        // A failed ASSERT here leaves only this helper; the calling test runs on, already marked
        // as failed.
        ASSERT_TRUE(QTest::qWaitForWindowActive(box.get()));
    }

    QWidget frame;
    QWidget frameContents{&frame};
    RecordingShell shell;
    int formCloses = 0;
    // Declared last so that it is destroyed first. The box is built on `frame`, and a Qt parent
    // deletes the children it still has, which would leave this pointer to delete the box a second
    // time.
    std::unique_ptr<TAboutBox> box;
};

// Looks at every third pixel of every third row and stops at the third distinct colour. A blank
// picture gives one colour, and a plain two-coloured one still fails. At normal scale a 110 x 50
// image costs at most 37 x 17 = 629 looks.
bool hasSeveralColours(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < 3; y += 3)
        for (int x = 0; x < image.width() && colours.size() < 3; x += 3)
            colours.insert(image.pixel(x, y));
    return colours.size() >= 3;
}

TEST_F(AboutBox, IsAHiddenFixedSizeWindowAboveTheFrame)
{
    EXPECT_FALSE(box->isVisible());
    EXPECT_TRUE(box->isWindow());
    EXPECT_FALSE(box->isModal());
    EXPECT_FALSE(box->testAttribute(Qt::WA_QuitOnClose));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("ORVANE - About"));
    EXPECT_EQ(box->size(), QSize(385, 266));
    EXPECT_EQ(box->minimumSize(), QSize(385, 266));
    EXPECT_EQ(box->maximumSize(), QSize(385, 266));
    EXPECT_FALSE(box->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(box->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(box->windowFlags() & Qt::WindowCloseButtonHint);
    // family() gives the name that was asked for, not the font found for it, so this holds on
    // systems without that font.
    EXPECT_EQ(box->font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(box->font().pointSize(), 8);

    // Kept above the frame by the window manager or the compositor.
    showFromFrame();
    // The native window handle exists only once the window has been created, so this part has to
    // follow the showing.
    ASSERT_NE(box->windowHandle(), nullptr);
    EXPECT_EQ(box->windowHandle()->transientParent(), frame.windowHandle());
    EXPECT_TRUE(box->isEnabled());
}

TEST_F(AboutBox, ControlsStandWhereTheyBelong)
{
    // Each geometry is relative to the parent named in the row: Image1 at (8, 160) in Panel1,
    // itself at (8, 8), stands at (16, 168) in the box.
    const struct {
        const char *name;
        const char *parent;
        QRect geometry;
        QString toolTip;
    } rows[] = {
        {"Panel1", "AboutBox", {8, 8, 369, 217}, {}},
        {"ProgramIcon", "Panel1", {72, 8, 210, 50}, QStringLiteral("Goto https://www.orvane.example/")},
        {"Memo1", "Panel1", {8, 64, 353, 89}, {}},
        {"Image1", "Panel1", {8, 160, 110, 50}, QStringLiteral("Goto https://www.orvane.example/")},
        {"Image2", "Panel1", {128, 160, 110, 50}, QStringLiteral("Goto https://support.orvane.example/")},
        {"Image3", "Panel1", {248, 160, 110, 50}, QStringLiteral("Goto https://store.orvane.example/")},
        {"OKButton", "AboutBox", {159, 236, 75, 25}, {}},
    };
    // isVisible() is true only when all ancestors are shown too, so the box has to be up before
    // the rows are checked.
    box->showNotice();
    for (const auto &row : rows) {
        QWidget *widget = control(row.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName(), QLatin1String(row.parent)) << row.name;
        EXPECT_EQ(widget->geometry(), row.geometry) << row.name;
        EXPECT_EQ(widget->toolTip(), row.toolTip) << row.name;
        EXPECT_TRUE(widget->isVisible()) << row.name;
    }

    for (const char *image : {"ProgramIcon", "Image1", "Image2", "Image3"})
        EXPECT_TRUE(hasSeveralColours(control(image)->grab().toImage())) << image << " is blank";

    const auto *panel = control<QFrame>("Panel1");
    EXPECT_EQ(panel->frameShape(), QFrame::Box);
    EXPECT_EQ(panel->frameShadow(), QFrame::Sunken);
    EXPECT_FALSE(panel->autoFillBackground());

    const auto *notice = control<QPlainTextEdit>("Memo1");
    EXPECT_TRUE(notice->isReadOnly());
    EXPECT_EQ(notice->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    const QStringList lines = notice->toPlainText().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.first(), QStringLiteral("Orvane HTML Editor 3.2"));
    EXPECT_GT(lines.size(), 3);

    const auto *ok = control<QPushButton>("OKButton");
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    EXPECT_TRUE(ok->isDefault());
}

TEST_F(AboutBox, ImagesOpenTheirWebAddressesFromTheBox)
{
    const struct {
        const char *name;
        const char *address;
    } rows[] = {
        {"ProgramIcon", "https://www.orvane.example/"},
        {"Image1", "https://www.orvane.example/"},
        {"Image2", "https://support.orvane.example/"},
        {"Image3", "https://store.orvane.example/"},
    };
    showFromFrame();
    for (const auto &row : rows) {
        // Emptied for each row, so a size of 1 means that this click made exactly one request.
        shell.requests.clear();
        QTest::mouseClick(control(row.name), Qt::LeftButton);
        ASSERT_EQ(shell.requests.size(), 1) << row.name;
        EXPECT_EQ(shell.requests.first().url, QUrl(QLatin1String(row.address))) << row.name;
        EXPECT_EQ(shell.requests.first().owner, box.get()) << row.name;
    }
    // Following a link leaves the box up and the frame disabled.
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(frameContents.isEnabled());

    // Only the left button follows a link.
    shell.requests.clear();
    QTest::mouseClick(control("Image2"), Qt::RightButton);
    EXPECT_TRUE(shell.requests.isEmpty());
}

TEST_F(AboutBox, EveryWayOfClosingHidesItAndEnablesTheFrame)
{
    const struct {
        const char *name;
        std::function<void()> close;
    } rows[] = {
        {"OK button", [&] { QTest::mouseClick(control("OKButton"), Qt::LeftButton); }},
        {"close button or Alt+F4", [&] { box->close(); }},
        {"Enter on the OK button",
         [&] {
             control("OKButton")->setFocus();
             QTest::keyClick(control("OKButton"), Qt::Key_Return);
         }},
    };
    for (const auto &row : rows) {
        // Each row shows the box anew, so the loop also checks that it can be shown again after
        // each way of closing.
        formCloses = 0;
        showFromFrame();
        EXPECT_TRUE(control("OKButton")->isEnabled()) << row.name;
        row.close();
        EXPECT_FALSE(box->isVisible()) << row.name;
        EXPECT_EQ(formCloses, 1) << row.name;
        EXPECT_TRUE(frameContents.isEnabled()) << row.name;
    }
}

TEST_F(AboutBox, ComesBackWhereItWasLeftWithTheNoticeScrolledAsLeft)
{
    showFromFrame();
    const QScreen *screen = box->screen();
    ASSERT_NE(screen, nullptr);
    // Centred up to the window frame, whose size is known only once shown.
    const QPoint offCentre = box->geometry().center() - screen->availableGeometry().center();
    const QSize decoration = box->frameGeometry().size() - box->size();
    // The window may be off by the title bar and borders, plus one pixel for rounding. With a
    // title bar of 30 pixels and no bottom border, the height may be off by up to 31.
    EXPECT_LE(std::abs(offCentre.x()), decoration.width() + 1) << "not centred the first time";
    EXPECT_LE(std::abs(offCentre.y()), decoration.height() + 1) << "not centred the first time";

    auto *notice = control<QPlainTextEdit>("Memo1");
    QScrollBar *scroll = notice->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0) << "the notice should be long enough to scroll";
    scroll->setValue(scroll->maximum());
    // Moved away from the centre, so that centring the box again at the next showing would be
    // noticed.
    const QPoint placed = box->pos() + QPoint(40, 30);
    box->move(placed);

    box->close();
    showFromFrame();
    EXPECT_EQ(box->pos(), placed);
    EXPECT_EQ(scroll->value(), scroll->maximum());

    // A second round catches a position that is restored once and then lost, or that shifts at
    // each showing.
    box->close();
    showFromFrame();
    EXPECT_EQ(box->pos(), placed);
}

TEST_F(AboutBox, NoticeHasTheFocusAndKeepsEnterAndEsc)
{
    showFromFrame();
    auto *notice = control<QPlainTextEdit>("Memo1");
    EXPECT_EQ(QApplication::focusWidget(), notice);

    // OKButton is the default button, yet Enter pressed in the notice must not reach it, nor may
    // Esc close the box.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
        QTest::keyClick(notice, key);
    ASSERT_TRUE(box->isVisible());
    EXPECT_EQ(formCloses, 0);

    // Tab has to leave the read-only notice, since Enter closes the box only from the button.
    QTest::keyClick(notice, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), control("OKButton"));
    QTest::keyClick(control("OKButton"), Qt::Key_Return);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(formCloses, 1);
}

} // namespace
