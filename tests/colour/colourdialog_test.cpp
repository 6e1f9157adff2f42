/*
 * Drives the colour dialog through its real widgets and checks what a user would see: slider
 * positions, field texts, swatch pixels, the selected grid cell and the code handed to the
 * callback. A fixture builds a new dialog under a hidden owner for each test, and controls are
 * found by object name, so those names are part of what is tested. Most tests call showMixer(),
 * send keys or mouse events, then read the widgets back. Some steps rely on state left by the one
 * before, such as a slider already at 0, so their order matters.
 */
#include "colourswatch.h"
#include "tcolour.h"
#include "colourgrid.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <ostream>

namespace {

class ColourDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner = std::make_unique<QWidget>();
        owner->resize(640, 480);
        dialog = new TColour(owner.get(), [this](const QString &code) { delivered << code; });
    }

    // Looks the widget up by object name and type among all descendants. A function that returns a
    // value can't use ASSERT, so a wrong name is recorded as a failure and null is returned. The
    // helpers below dereference the result, so the name has to exist.
    template<typename T>
    T *control(const char *name) const
    {
        T *widget = dialog->findChild<T *>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    QSlider *slider(const char *name) const { return control<QSlider>(name); }
    QLineEdit *field(const char *name) const { return control<QLineEdit>(name); }
    ColourGrid *grid() const { return control<ColourGrid>("Grid1"); }

    std::array<int, 4> sliders() const
    {
        return {slider("R1")->value(), slider("G1")->value(), slider("B1")->value(), slider("W1")->value()};
    }

    std::array<QString, 4> fields() const
    {
        return {field("R2")->text(), field("G2")->text(), field("B2")->text(), field("W2")->text()};
    }

    // What the user does in a field: select everything and type over it.
    void typeOver(QLineEdit *edit, const QString &keys)
    {
        // With the text selected, the first key replaces it and later ones are added at the
        // cursor. Each key is an edit of its own, so typing 300 passes through 3 and 30, and the
        // handlers run at each stage.
        edit->selectAll();
        QTest::keyClicks(edit, keys);
    }

    // `button` is the one that caused the event, `held` those down after it: a press has the same
    // button in both, a move has NoButton and the held one, a release has the button and nothing
    // held. Sending is synchronous, so the result can be read at once.
    void sendMouse(QWidget *target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    // Renders the widget afresh through grab() rather than reading the screen. `at` indexes the
    // image, which matches widget coordinates at a device pixel ratio of 1.
    static QColor pixel(QWidget *widget, QPoint at) { return widget->grab().toImage().pixelColor(at); }

    // QSlider keeps its own filling of the style option protected, so the fields that place the
    // handle are copied by hand. The `upsideDown` line is the rule for vertical sliders, where the
    // maximum is at the top unless the appearance is inverted; a horizontal one would need the
    // layout direction as well.
    static QRect handleRect(QSlider *s)
    {
        QStyleOptionSlider option;
        option.initFrom(s);
        option.orientation = s->orientation();
        option.minimum = s->minimum();
        option.maximum = s->maximum();
        option.sliderPosition = s->sliderPosition();
        option.sliderValue = s->value();
        option.tickPosition = s->tickPosition();
        option.tickInterval = s->tickInterval();
        option.singleStep = s->singleStep();
        option.pageStep = s->pageStep();
        option.upsideDown = !s->invertedAppearance();
        option.subControls = QStyle::SC_All;
        return s->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, s);
    }

    std::unique_ptr<QWidget> owner;
    TColour *dialog = nullptr;  // owned by `owner`
    QStringList delivered;
};

struct Placement {
    const char *name;
    QRect geometry;
};

// GoogleTest finds this by argument-dependent lookup and prints the parameter with it; otherwise a
// failure would show the struct's raw bytes.
void PrintTo(const Placement &p, std::ostream *os)
{
    *os << p.name;
}

class ColourDialogPlacement : public ColourDialog, public ::testing::WithParamInterface<Placement> {};

TEST_P(ColourDialogPlacement, ControlStandsAtItsPlace)
{
    const QWidget *widget = control<QWidget>(GetParam().name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->parentWidget(), dialog);
    if (!qobject_cast<const QLineEdit *>(widget)) {
        EXPECT_EQ(widget->geometry(), GetParam().geometry);
        return;
    }
    // A number field grows, centred in its place, where the font needs it.
    const QRect place = GetParam().geometry;
    // The top edge is fixed, so extra height goes downwards. One pixel of slack in x comes from
    // integer centres: a place at x 8 and 25 wide has centre 20, while a field 28 wide has 19 if
    // it starts at 6 and 20 if it starts at 7.
    EXPECT_EQ(widget->y(), place.y());
    EXPECT_LE(std::abs(widget->geometry().center().x() - place.center().x()), 1);
    EXPECT_GE(widget->width(), place.width());
    EXPECT_GE(widget->height(), place.height());
}

// Positions are relative to the dialog, since each control must be its direct child. The generator
// makes the object name the test's suffix, so names have to be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    TColour, ColourDialogPlacement,
    ::testing::Values(Placement{"Shape4", {9, 9, 23, 23}}, Placement{"Shape3", {57, 9, 23, 23}},
                      Placement{"Shape2", {105, 9, 23, 23}}, Placement{"Shape1", {169, 9, 23, 23}},
                      Placement{"R1", {0, 40, 45, 169}}, Placement{"G1", {48, 40, 45, 169}},
                      Placement{"B1", {96, 40, 45, 169}}, Placement{"W1", {160, 40, 45, 169}},
                      Placement{"R2", {8, 208, 25, 21}}, Placement{"G2", {56, 208, 25, 21}},
                      Placement{"B2", {104, 208, 25, 21}}, Placement{"W2", {168, 208, 25, 21}},
                      Placement{"R3", {9, 233, 23, 23}}, Placement{"G3", {57, 233, 23, 23}},
                      Placement{"B3", {105, 233, 23, 23}}, Placement{"W3", {169, 233, 23, 23}},
                      Placement{"Grid1", {8, 264, 100, 100}}, Placement{"Color", {117, 269, 63, 63}},
                      Placement{"BitBtn1", {8, 392, 89, 25}}, Placement{"BitBtn4", {104, 392, 91, 25}}),
    [](const ::testing::TestParamInfo<Placement> &info) { return std::string(info.param.name); });

TEST_F(ColourDialog, WindowSettings)
{
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Colors"));
    EXPECT_EQ(dialog->size(), QSize(197, 422));
    EXPECT_EQ(dialog->minimumSize(), QSize(197, 422));
    EXPECT_EQ(dialog->maximumSize(), QSize(197, 422));
    EXPECT_EQ(dialog->windowType(), Qt::Tool);
    EXPECT_EQ(dialog->parentWidget(), owner.get());
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
    // family() gives the name that was asked for, not the font the system matched, so this holds
    // on machines without that font.
    EXPECT_EQ(dialog->font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(dialog->font().pointSize(), 8);
    EXPECT_EQ(control<QPushButton>("BitBtn1")->text(), QStringLiteral("OK"));
    EXPECT_EQ(control<QPushButton>("BitBtn4")->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(control<QPushButton>("BitBtn1")->isDefault());

    for (const char *name : {"R1", "G1", "B1", "W1"}) {
        SCOPED_TRACE(name);
        QSlider *s = slider(name);
        EXPECT_EQ(s->orientation(), Qt::Vertical);
        EXPECT_EQ(s->minimum(), 0);
        EXPECT_EQ(s->maximum(), 255);
        EXPECT_EQ(s->tickPosition(), QSlider::TicksBothSides);
        EXPECT_EQ(s->tickInterval(), 20);
    }
}

TEST_F(ColourDialog, ResizeIsRefused)
{
    dialog->showMixer();
    dialog->resize(300, 500);
    EXPECT_EQ(dialog->size(), QSize(197, 422));
}

TEST_F(ColourDialog, OpensOnSilverWithFocusOnRed)
{
    dialog->showMixer();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(sliders(), (std::array<int, 4>{192, 192, 192, 255}));
    EXPECT_EQ(fields(), (std::array<QString, 4>{"192", "192", "192", "255"}));
    EXPECT_EQ(grid()->selectedIndex(), 7);
    EXPECT_EQ(dialog->focusWidget(), slider("R1"));

    ColourSwatch *preview = control<ColourSwatch>("Color");
    // (31, 31) is the middle of a 63-pixel square and (11, 11) that of a 23-pixel one, so both
    // sample the fill; (0, 0) samples the outline.
    EXPECT_EQ(pixel(preview, {31, 31}), QColor(192, 192, 192));
    EXPECT_EQ(pixel(preview, {0, 0}), QColor(Qt::black));
    EXPECT_EQ(pixel(control<ColourSwatch>("R3"), {11, 11}), QColor(192, 0, 0));
    EXPECT_EQ(pixel(control<ColourSwatch>("B3"), {11, 11}), QColor(0, 0, 192));
    EXPECT_EQ(pixel(control<ColourSwatch>("W3"), {11, 11}), QColor(255, 255, 255));
    EXPECT_EQ(pixel(control<ColourSwatch>("Shape1"), {11, 11}), QColor(128, 128, 128));
}

TEST_F(ColourDialog, TabOrderSkipsGridAndSwatches)
{
    QStringList order;
    QWidget *w = slider("R1");
    // The focus chain is a ring, so the walk ends when it returns to R1, and starting there fixes
    // where the expected list begins. Widgets without Qt::TabFocus are in the ring too and have to
    // be filtered out.
    do {
        if (w->focusPolicy() & Qt::TabFocus)
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != slider("R1"));
    EXPECT_EQ(order, (QStringList{"R1", "G1", "B1", "R2", "G2", "B2", "W1", "W2", "BitBtn1", "BitBtn4"}));
}

TEST_F(ColourDialog, OkDeliversCodeThenHides)
{
    dialog->showMixer();
    QTest::mouseClick(control<QPushButton>("BitBtn1"), Qt::LeftButton);
    EXPECT_EQ(delivered, QStringList{"#C0C0C0"});
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(ColourDialog, CancelKeepsStateForNextShowing)
{
    dialog->showMixer();
    slider("R1")->setValue(10);
    QTest::mouseClick(control<QPushButton>("BitBtn4"), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(delivered.isEmpty());

    dialog->showMixer();
    EXPECT_EQ(sliders(), (std::array<int, 4>{10, 192, 192, 255}));
    EXPECT_EQ(field("R2")->text(), QStringLiteral("10"));
    QTest::mouseClick(control<QPushButton>("BitBtn1"), Qt::LeftButton);
    EXPECT_EQ(delivered, QStringList{"#0AC0C0"});
}

TEST_F(ColourDialog, TitleBarCloseOnlyHides)
{
    // QPointer turns null when its object is destroyed, so the test can tell a hidden dialog from
    // a deleted one, and the ASSERT stops before a dangling `dialog` is used.
    QPointer<TColour> guard(dialog);
    dialog->showMixer();
    slider("G1")->setValue(3);
    dialog->close();
    QCoreApplication::processEvents();
    ASSERT_FALSE(guard.isNull());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(delivered.isEmpty());
    dialog->showMixer();
    EXPECT_EQ(slider("G1")->value(), 3);
}

TEST_F(ColourDialog, EnterPressesOkAndEscapePressesCancel)
{
    const struct {
        const char *name;
        const char *focus;
        Qt::Key key;
        QStringList delivered;
    } rows[] = {
        {"EnterInField", "W2", Qt::Key_Return, {"#C0C0C0"}},
        {"EnterOnSlider", "G1", Qt::Key_Enter, {"#C0C0C0"}},
        {"EscapeInField", "R2", Qt::Key_Escape, {}},
        {"EscapeOnSlider", "R1", Qt::Key_Escape, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // One dialog serves all rows, so the record is emptied and the dialog shown again each
        // time. No row changes a channel, hence the same code in both Enter rows.
        delivered.clear();
        dialog->showMixer();
        QWidget *target = control<QWidget>(row.focus);
        target->setFocus();
        QTest::keyClick(target, row.key);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(delivered, row.delivered);
    }
}

TEST_F(ColourDialog, PlacedCentredFirstThenWhereLeft)
{
    dialog->showMixer();
    const QRect area = owner->screen()->availableGeometry();
    // The title bar's size is not known before the first showing, so the
    // centre may be off by the frame's few pixels.
    EXPECT_LE((dialog->geometry().center() - area.center()).manhattanLength(), 8);

    dialog->move(area.topLeft() + QPoint(40, 30));
    // The position is read back because a window system may adjust the move; the next showing is
    // compared with where the dialog really was.
    const QPoint left = dialog->pos();
    QTest::mouseClick(control<QPushButton>("BitBtn4"), Qt::LeftButton);
    dialog->showMixer();
    EXPECT_EQ(dialog->pos(), left);
}

TEST_F(ColourDialog, KeystrokesInWhiteFieldMoveOnlyWhiteSlider)
{
    dialog->showMixer();
    QLineEdit *white = field("W2");
    // A typed level reaches W1 but leaves the channels at 192, unlike a move of W1 itself, which
    // shifts them.
    typeOver(white, "5");
    EXPECT_EQ(slider("W1")->value(), 5);
    QTest::keyClicks(white, "0");
    EXPECT_EQ(white->text(), QStringLiteral("50"));
    EXPECT_EQ(sliders(), (std::array<int, 4>{192, 192, 192, 50}));
    EXPECT_EQ(pixel(control<ColourSwatch>("W3"), {11, 11}), QColor(50, 50, 50));

    typeOver(white, "300");
    EXPECT_EQ(white->text(), QStringLiteral("255"));
    EXPECT_EQ(sliders(), (std::array<int, 4>{192, 192, 192, 255}));

    typeOver(white, "100");
    QTest::keyClicks(white, "0");
    EXPECT_EQ(white->text(), QStringLiteral("100")) << "a fourth character is refused";
    EXPECT_EQ(slider("W1")->value(), 100);
}

TEST_F(ColourDialog, ChannelFieldFollowsTypingAndRewrites)
{
    dialog->showMixer();
    QLineEdit *red = field("R2");

    // End drops any selection, so the 5 would be a fourth character after 192.
    QTest::keyClick(red, Qt::Key_End);
    QTest::keyClick(red, Qt::Key_5);
    EXPECT_EQ(red->text(), QStringLiteral("192")) << "the limit applies to typing";
    EXPECT_EQ(slider("R1")->value(), 192);

    // Reading stops at the letter, so 12a still means 12. The slider doesn't move on the last key,
    // nothing rewrites the field, and the letter stays visible.
    typeOver(red, "12a");
    EXPECT_EQ(red->text(), QStringLiteral("12a"));
    EXPECT_EQ(slider("R1")->value(), 12);
    EXPECT_EQ(pixel(control<ColourSwatch>("Color"), {31, 31}), QColor(12, 192, 192));

    QTest::keyClick(red, Qt::Key_Backspace);
    QTest::keyClick(red, Qt::Key_Backspace);
    EXPECT_EQ(red->text(), QStringLiteral("1"));
    EXPECT_EQ(slider("R1")->value(), 1);

    // An empty field reads as 0. That moves the slider from 1, so the field gets a 0 back;
    // deleting that 0 changes no position, so the field can then be empty.
    QTest::keyClick(red, Qt::Key_Backspace);
    EXPECT_EQ(red->text(), QStringLiteral("0")) << "the slider moved, so its handler rewrote the field";
    EXPECT_EQ(slider("R1")->value(), 0);

    red->selectAll();
    QTest::keyClick(red, Qt::Key_Delete);
    EXPECT_EQ(red->text(), QString()) << "with the slider at 0 the field stays empty";

    typeOver(red, "300");
    EXPECT_EQ(red->text(), QStringLiteral("255"));
    EXPECT_EQ(slider("R1")->value(), 255);
}

TEST_F(ColourDialog, PastedTextGoesThroughTheSameRules)
{
    dialog->showMixer();
    QLineEdit *red = field("R2");
    QGuiApplication::clipboard()->setText(QStringLiteral("$FF"));
    red->selectAll();
    red->paste();
    EXPECT_EQ(red->text(), QStringLiteral("255"));
    EXPECT_EQ(slider("R1")->value(), 255);

    typeOver(red, "12");
    QGuiApplication::clipboard()->setText(QStringLiteral("1234"));
    red->selectAll();
    red->paste();
    EXPECT_EQ(red->text(), QStringLiteral("12")) << "a paste longer than the limit is refused";
    EXPECT_EQ(slider("R1")->value(), 12);

    QGuiApplication::clipboard()->setText(QStringLiteral("-7"));
    // Blue has to be at 0 before the paste. -7 is limited to 0, so the slider doesn't move and the
    // text survives; from 192 it would move and the field would be rewritten to 0.
    slider("B1")->setValue(0);
    QLineEdit *blue = field("B2");
    blue->selectAll();
    blue->paste();
    EXPECT_EQ(blue->text(), QStringLiteral("-7"));
    EXPECT_EQ(pixel(control<ColourSwatch>("B3"), {11, 11}), QColor(0, 0, 0));
    EXPECT_EQ(pixel(control<ColourSwatch>("Color"), {31, 31}), QColor(12, 192, 0));
}

TEST_F(ColourDialog, SliderMoveThatRepeatsPositionChangesNothing)
{
    dialog->showMixer();
    QLineEdit *red = field("R2");
    QSlider *r1 = slider("R1");
    // Sets up a telltale: x reads as 0, so it stays in the field while the slider is at 0. Any run
    // of the slider's change handler would replace it with 0, which makes an unwanted notification
    // visible.
    typeOver(red, "0");
    typeOver(red, "x");
    ASSERT_EQ(r1->value(), 0);
    ASSERT_EQ(red->text(), QStringLiteral("x"));

    // At the bottom of the range these keys still notify, with the same
    // position; so does a click on the handle.
    r1->setFocus();
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Home}) {
        SCOPED_TRACE(key);
        QTest::keyClick(r1, key);
        EXPECT_EQ(r1->value(), 0);
        EXPECT_EQ(red->text(), QStringLiteral("x"));
    }
    const QPoint handle = handleRect(r1).center();
    QTest::mouseClick(r1, Qt::LeftButton, Qt::NoModifier, handle);
    EXPECT_EQ(r1->value(), 0);
    EXPECT_EQ(red->text(), QStringLiteral("x"));
}

TEST_F(ColourDialog, SliderDragMovesChannel)
{
    dialog->showMixer();
    QSlider *r1 = slider("R1");
    const QPoint handle = handleRect(r1).center();
    sendMouse(r1, QEvent::MouseButtonPress, handle, Qt::LeftButton, Qt::LeftButton);
    // How far 40 pixels carry depends on the style, so the checks below compare field and swatches
    // with the slider's own value instead of a fixed number.
    sendMouse(r1, QEvent::MouseMove, handle + QPoint(0, 40), Qt::NoButton, Qt::LeftButton);
    sendMouse(r1, QEvent::MouseButtonRelease, handle + QPoint(0, 40), Qt::LeftButton, Qt::NoButton);
    EXPECT_LT(r1->value(), 192) << "the top of the slider is its maximum";
    EXPECT_EQ(field("R2")->text(), QString::number(r1->value()));
    EXPECT_EQ(pixel(control<ColourSwatch>("R3"), {11, 11}), QColor(r1->value(), 0, 0));
    EXPECT_EQ(pixel(control<ColourSwatch>("Color"), {31, 31}), QColor(r1->value(), 192, 192));
}

TEST_F(ColourDialog, WhiteSliderKeysShiftChannels)
{
    dialog->showMixer();
    QSlider *w1 = slider("W1");
    w1->setFocus();
    QTest::keyClick(w1, Qt::Key_Down);
    EXPECT_EQ(sliders(), (std::array<int, 4>{191, 191, 191, 254}));
    EXPECT_EQ(fields(), (std::array<QString, 4>{"191", "191", "191", "254"}));
    QTest::keyClick(w1, Qt::Key_Up);
    EXPECT_EQ(sliders(), (std::array<int, 4>{192, 192, 192, 255}));
}

TEST_F(ColourDialog, GridPicksWithLeftButtonOnly)
{
    dialog->showMixer();
    ColourGrid *g = grid();
    EXPECT_EQ(g->focusPolicy(), Qt::NoFocus);

    // Cells are 25 pixels square, four to a row, numbered from the top left. Cell 9 is column 1,
    // row 2, with its centre at (37, 62).
    auto cellCentre = [](int cell) { return QPoint(cell % 4 * 25 + 12, cell / 4 * 25 + 12); };

    sendMouse(g, QEvent::MouseButtonPress, cellCentre(9), Qt::RightButton, Qt::RightButton);
    sendMouse(g, QEvent::MouseMove, cellCentre(10), Qt::NoButton, Qt::RightButton);
    sendMouse(g, QEvent::MouseButtonRelease, cellCentre(10), Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(g->selectedIndex(), 7);
    EXPECT_EQ(sliders(), (std::array<int, 4>{192, 192, 192, 255}));

    // Red is changed first so that a reload of silver would show as 192.
    slider("R1")->setValue(0);
    sendMouse(g, QEvent::MouseButtonPress, cellCentre(7), Qt::LeftButton, Qt::LeftButton);
    sendMouse(g, QEvent::MouseButtonRelease, cellCentre(7), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(sliders(), (std::array<int, 4>{0, 192, 192, 255})) << "the selected cell picked again loads nothing";

    QSignalSpy picks(g, &ColourGrid::selectedIndexChanged);
    sendMouse(g, QEvent::MouseButtonPress, cellCentre(8), Qt::LeftButton, Qt::LeftButton);
    // Points outside the 100-pixel grid go to the nearest edge cell: (150, 60) gives column 3 of
    // row 2, cell 11; (150, -40) gives cell 3; (-30, -30) gives cell 0. The first move stays
    // within cell 8 and must not signal again, hence six entries for one press and six moves.
    for (QPoint at : {cellCentre(8) + QPoint(5, 0), cellCentre(9), cellCentre(10), QPoint(150, 60), QPoint(150, -40),
                      QPoint(-30, -30)})
        sendMouse(g, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    sendMouse(g, QEvent::MouseButtonRelease, QPoint(-30, -30), Qt::LeftButton, Qt::NoButton);
    QList<int> seen;
    for (const QList<QVariant> &args : picks)
        seen << args.at(0).toInt();
    EXPECT_EQ(seen, (QList<int>{8, 9, 10, 11, 3, 0}));
    EXPECT_EQ(sliders(), (std::array<int, 4>{0, 0, 0, 255}));
    EXPECT_EQ(field("R2")->text(), QStringLiteral("0"));
}

// The label "FG" is drawn in the colour opposite to the cell, channel by
// channel; it is found by looking for pixels near that colour.
TEST_F(ColourDialog, SelectedCellCarriesContrastLabel)
{
    dialog->showMixer();
    ColourGrid *g = grid();
    auto labelPixels = [g](int cell, QColor ink) {
        const QImage image = g->grab().toImage();
        // Leaves out the outer two pixels on each side, so a frame around the cell can't be
        // counted as label; 21 by 21 pixels remain.
        const QRect inner = QRect(cell % 4 * 25, cell / 4 * 25, 25, 25).adjusted(2, 2, -2, -2);
        int count = 0;
        for (int y = inner.top(); y <= inner.bottom(); ++y) {
            for (int x = inner.left(); x <= inner.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The distance is the sum over the three channels. A limit of 60 admits pixels
                // blended at the letters' edges, yet stays far below the gap between the ink and
                // the cell colours used here.
                if (qAbs(c.red() - ink.red()) + qAbs(c.green() - ink.green()) + qAbs(c.blue() - ink.blue()) < 60)
                    ++count;
            }
        }
        return count;
    };
    // In each row the ink has 0 where the cell's channel is 128 or more and 255 where it is 0:
    // cell 1, (128, 0, 0), gets (0, 255, 255). Cell 2, (0, 128, 0), is 382 away from that ink, so
    // its own background can't count.
    const struct {
        int cell;
        QColor ink;
        int unselected;  // a cell whose own colour is far from the ink
    } rows[] = {{7, QColor(0, 0, 0), 8}, {1, QColor(0, 255, 255), 2}, {11, QColor(0, 0, 255), 10},
                {4, QColor(255, 255, 0), 5}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.cell);
        g->setSelectedIndex(row.cell);
        EXPECT_GT(labelPixels(row.cell, row.ink), 0);
        EXPECT_EQ(labelPixels(row.unselected, row.ink), 0) << "only the selected cell is labelled";
    }
}

} // namespace
