/*
 * Builds the mixer's window and ties its widgets to the controls of mixer_, which hold the values.
 * A user's move or edit goes from the widget into its control, whose handler recomputes the
 * others; a control that is assigned a new value shows it through the display callback bound here.
 * OK takes the finished code from mixer_ and hands it to the delivery function. The order in the
 * constructor matters: widgets are created first, then bound, and fitted to the font only when all
 * stand at their design places.
 */
#include "tcolour.h"

#include "colourswatch.h"
#include "colourgrid.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QValidator>

namespace {

constexpr QSize kClientSize(197, 422);
constexpr int kSliderTop = 40;
constexpr QSize kSliderSize(45, 169);
constexpr int kFieldTop = 208;
constexpr QSize kFieldSize(25, 21);
constexpr int kSwatchSide = 23;
// fitToText takes whatever starts above this height as part of the four columns, and the rest as
// palette, preview and buttons.
constexpr int kPaletteTop = 264;

// Each column's slider stands at its left edge; the field and the swatches
// sit 8 and 9 pixels in from it.
constexpr int kRedColumn = 0;
// fitToText also uses the column positions as the borders between columns, so they must rise from
// left to right.
constexpr int kGreenColumn = 48;
constexpr int kBlueColumn = 96;
constexpr int kWhiteColumn = 160;

// CustomizeWindowHint drops Qt's default title bar buttons, so only those named here appear; there
// is no maximise button because the size is fixed.
constexpr Qt::WindowFlags kWindowFlags = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint
    | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

// Refuses a typed or pasted text longer than the limit. Unlike
// QLineEdit::setMaxLength it never cuts a text the program assigns.
class TypedLengthLimit : public QValidator {
public:
    TypedLengthLimit(int maxLength, QObject *parent)
        : QValidator(parent)
        , maxLength_(maxLength)
    {
    }

    State validate(QString &input, int &) const override
    {
        // An empty text is acceptable, so the user can clear the field; the mixer reads it as 0.
        return input.size() <= maxLength_ ? Acceptable : Invalid;
    }

private:
    int maxLength_;
};

// The frame is not stored anywhere: the parent owns it, and fitToText finds it again among the
// window's children. Siblings created later lie on top, so a frame has to be made before what it
// surrounds.
void addFrame(QWidget *parent, QRect area, QFrame::Shadow shadow)
{
    auto *frame = new QFrame(parent);
    frame->setFrameStyle(QFrame::Panel | shadow);
    frame->setLineWidth(1);
    frame->setGeometry(area);
}

QRect swatchArea(int column, int top)
{
    // With its one-pixel frame the swatch covers the same 25 pixels as the field: in the green
    // column the swatch starts at 57, its frame and the field at 56.
    return QRect(column + 9, top, kSwatchSide, kSwatchSide);
}

} // namespace

TColour::TColour(QWidget *owner, Delivery deliver)
    : QDialog(owner, kWindowFlags)
    , deliver_(std::move(deliver))
{
    setupWindow();
    createSwatches();
    createSliders();
    createFields();
    createPaletteAndPreview();
    createButtons();
    setupTabOrder();
    bindMixer();
    // Records the design places on this first call, so every control has to exist by now.
    fitToText();
    // Runs after the binding, so the starting colour reaches the widgets through their display
    // callbacks.
    mixer_.FormCreate();
    R1->setFocus();
}

void TColour::setupWindow()
{
    setWindowTitle(QStringLiteral("Colors"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setFixedSize(kClientSize);
}

ColourSwatch *TColour::addSwatch(const char *name, QRect area, ColourValue colour)
{
    // The frame is one pixel larger on each side, so exactly its line shows around the swatch: an
    // area of 23 x 23 at (9, 9) gets a frame of 25 x 25 at (8, 8).
    addFrame(this, area.adjusted(-1, -1, 1, 1), QFrame::Sunken);
    auto *swatch = new ColourSwatch(colour, this);
    swatch->setObjectName(QLatin1String(name));
    swatch->setGeometry(area);
    return swatch;
}

void TColour::createSwatches()
{
    constexpr int fixedTop = 9;
    // The upper row is not kept in members and not bound to the mixer, so its colours stay fixed.
    addSwatch("Shape4", swatchArea(kRedColumn, fixedTop), colourValue(255, 0, 0));
    addSwatch("Shape3", swatchArea(kGreenColumn, fixedTop), colourValue(0, 255, 0));
    addSwatch("Shape2", swatchArea(kBlueColumn, fixedTop), colourValue(0, 0, 255));
    addSwatch("Shape1", swatchArea(kWhiteColumn, fixedTop), colourValue(128, 128, 128));

    constexpr int channelTop = 233;
    R3 = addSwatch("R3", swatchArea(kRedColumn, channelTop), mixer_.R3.colour());
    G3 = addSwatch("G3", swatchArea(kGreenColumn, channelTop), mixer_.G3.colour());
    B3 = addSwatch("B3", swatchArea(kBlueColumn, channelTop), mixer_.B3.colour());
    W3 = addSwatch("W3", swatchArea(kWhiteColumn, channelTop), mixer_.W3.colour());
}

QSlider *TColour::addSlider(const char *name, int left)
{
    auto *slider = new QSlider(Qt::Vertical, this);
    slider->setObjectName(QLatin1String(name));
    // The same range SliderControl limits to. It has to be set before a value is: Qt's default
    // maximum of 99 would cut a channel of 192 down to 99.
    slider->setRange(0, 255);
    slider->setTickPosition(QSlider::TicksBothSides);
    slider->setTickInterval(20);
    slider->setGeometry(QRect(QPoint(left, kSliderTop), kSliderSize));
    return slider;
}

void TColour::createSliders()
{
    R1 = addSlider("R1", kRedColumn);
    G1 = addSlider("G1", kGreenColumn);
    B1 = addSlider("B1", kBlueColumn);
    W1 = addSlider("W1", kWhiteColumn);
}

QLineEdit *TColour::addField(const char *name, int left)
{
    auto *field = new QLineEdit(this);
    field->setObjectName(QLatin1String(name));
    // The field is the validator's parent and deletes it.
    field->setValidator(new TypedLengthLimit(FieldControl::MaxTypedLength, field));
    field->setGeometry(QRect(QPoint(left + 8, kFieldTop), kFieldSize));
    return field;
}

void TColour::createFields()
{
    R2 = addField("R2", kRedColumn);
    G2 = addField("G2", kGreenColumn);
    B2 = addField("B2", kBlueColumn);
    W2 = addField("W2", kWhiteColumn);
}

void TColour::createPaletteAndPreview()
{
    Grid1 = new ColourGrid(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setGeometry(8, kPaletteTop, 100, 100);

    // The preview lies 5 pixels inside this frame on every side: 112 + 5 = 117, and 73 - 2 * 5 =
    // 63.
    addFrame(this, QRect(112, kPaletteTop, 73, 73), QFrame::Raised);
    Color = new ColourSwatch(mixer_.Color.colour(), this);
    Color->setObjectName(QStringLiteral("Color"));
    Color->setGeometry(117, 269, 63, 63);
}

void TColour::createButtons()
{
    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(8, 392, 89, 25);
    // Enter presses OK, unless another push button has the focus.
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &TColour::BitBtn1Click);

    BitBtn4 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancel"), this);
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    BitBtn4->setGeometry(104, 392, 91, 25);
    connect(BitBtn4, &QPushButton::clicked, this, &TColour::BitBtn4Click);
}

void TColour::setupTabOrder()
{
    QWidget *const order[] = {R1, G1, B1, R2, G2, B2, W1, W2, BitBtn1, BitBtn4};
    // Each call puts the second widget right after the first, so the pairs must run from the
    // front: R1 to G1, G1 to B1, and so on to the buttons.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Couples a slider and its control both ways. The lambdas keep the control by reference, so it has
// to stay at its address as long as the window is in use; as a part of mixer_ it does.
void TColour::bindSlider(QSlider *slider, SliderControl &control)
{
    slider->setValue(control.position());
    control.setDisplay([slider](int position) {
        // The control is in the middle of its own assignment here and runs its handler itself
        // afterwards; without the blocker the slider would report the same move back to it.
        const QSignalBlocker blocker(slider);
        slider->setValue(position);
    });
    // Qt reports a user's move only when the position really changes, which
    // is the same rule as an assignment.
    connect(slider, &QSlider::valueChanged, this, [&control](int position) { control.setPosition(position); });
}

void TColour::bindField(QLineEdit *field, FieldControl &control)
{
    field->setText(control.text());
    control.setDisplay([field](const QString &text) {
        // Rewriting the text the user just typed would move the cursor.
        if (field->text() != text)
            field->setText(text);
    });
    // textEdited comes only from the user's edits, not from setText, so the display callback needs
    // no signal blocker. When a typed 300 is limited, the mixer assigns 255 during this call and
    // the callback rewrites the field.
    connect(field, &QLineEdit::textEdited, this, [&control](const QString &text) { control.edit(text); });
}

// One way only: a swatch takes no input, so nothing is connected back.
void TColour::bindSwatch(ColourSwatch *swatch, SwatchControl &control)
{
    swatch->setColour(control.colour());
    control.setDisplay([swatch](ColourValue colour) { swatch->setColour(colour); });
}

void TColour::bindPalette(ColourGrid *grid, PaletteControl &control)
{
    grid->setSelectedIndex(control.index());
    // If the grid reports an index it was just given, the report ends in setIndex, which has
    // already stored that index and returns.
    control.setDisplay([grid](int index) { grid->setSelectedIndex(index); });
    connect(grid, &ColourGrid::selectedIndexChanged, this, [&control](int index) { control.setIndex(index); });
}

void TColour::bindMixer()
{
    bindSlider(R1, mixer_.R1);
    bindSlider(G1, mixer_.G1);
    bindSlider(B1, mixer_.B1);
    bindSlider(W1, mixer_.W1);
    bindField(R2, mixer_.R2);
    bindField(G2, mixer_.G2);
    bindField(B2, mixer_.B2);
    bindField(W2, mixer_.W2);
    bindSwatch(R3, mixer_.R3);
    bindSwatch(G3, mixer_.G3);
    bindSwatch(B3, mixer_.B3);
    bindSwatch(W3, mixer_.W3);
    bindSwatch(Color, mixer_.Color);
    bindPalette(Grid1, mixer_.Grid1);
}

namespace {

// What a line edit needs to show `text` whole in its font and style, the way
// QLineEdit sizes its own hint.
QSize lineEditSizeFor(const QLineEdit *field, const QString &text)
{
    const QFontMetrics metrics(field->font());
    const QMargins margins = field->textMargins();
    // QLineEdit's own margins around the text: two across, one down.
    const QSize contents(metrics.horizontalAdvance(text) + 2 * 2 + margins.left() + margins.right() + 1,
                         metrics.height() + 2 * 1 + margins.top() + margins.bottom());
    // The style adds its own frame and padding to the bare text size, so the result depends on the
    // theme as well as on the font.
    QStyleOptionFrame option;
    option.initFrom(field);
    option.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    return field->style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, field);
}

} // namespace

// Works out the needed sizes first, moves every control from its design place by the resulting
// shifts, and then resizes the fields, the buttons and the window. Since it starts from the
// recorded design and not from the current places, it can run again after each font or style
// change without the growth adding up, and a smaller font shrinks the window again.
void TColour::fitToText()
{
    // The design was drawn for an 8-point Windows font: a desktop's font or
    // theme (a dark theme's wider frames, a larger font) may not fit it.
    if (designGeometry_.isEmpty()) {
        // Direct children only: these have their geometry in the window's coordinates, while a
        // child's own children move along with it.
        for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            designGeometry_.insert(child, child->geometry());
    }
    // Polishing applies the style's font and settings, which the measurements below depend on.
    ensurePolished();
    QSize field = kFieldSize;
    for (QLineEdit *each : {R2, G2, B2, W2}) {
        each->ensurePolished();
        // All four fields share one size, the largest needed for three digits and never below the
        // design's.
        field = field.expandedTo(lineEditSizeFor(each, QStringLiteral("888")));
    }
    const QSize ok = BitBtn1->sizeHint().expandedTo(designGeometry_.value(BitBtn1).size());
    const QSize cancel = BitBtn4->sizeHint().expandedTo(designGeometry_.value(BitBtn4).size());
    // Neither growth can be negative, as both sizes started from the design's.
    const int fieldGrowth = field.height() - kFieldSize.height();
    const int buttonGrowth = std::max(ok.height(), cancel.height()) - designGeometry_.value(BitBtn1).height();

    // The four columns move apart when their fields grow wider than the gap
    // between them; what stands below the fields moves down by what they grew.
    const int spread = std::max(0, field.width() + 4 - kGreenColumn);
    // ... and right, when the red field would stick out on the left.
    const int inset = std::max(0, (field.width() + 1) / 2 - designGeometry_.value(R2).center().x());
    const int belowFields = kFieldTop + kFieldSize.height();
    // Sorts a control by its design place. For fields 50 wide, spread is 50 + 4 - 48 = 6 and inset
    // is 25 - 20 = 5, so the blue column, number 2, moves right by 5 + 2 * 6 = 17. Palette,
    // preview and buttons keep their horizontal place and only move down.
    const auto shiftOf = [&](const QRect &place) {
        const int centre = place.center().x();
        const int column = centre < kGreenColumn ? 0 : centre < kBlueColumn ? 1 : centre < kWhiteColumn ? 2 : 3;
        const bool inColumns = place.top() < kPaletteTop;
        return QPoint(inColumns ? inset + column * spread : 0, place.top() >= belowFields ? fieldGrowth : 0);
    };
    for (auto it = designGeometry_.cbegin(); it != designGeometry_.cend(); ++it)
        it.key()->setGeometry(it.value().translated(shiftOf(it.value())));
    // Each field stays centred under its slider.
    for (QLineEdit *each : {R2, G2, B2, W2}) {
        const QRect place = designGeometry_.value(each);
        const int centre = place.center().x() + shiftOf(place).x();
        // With fields 50 wide the red one spans 0 to 49 and the green one starts at 54, which
        // leaves the gap of 4 that spread allows for.
        each->setGeometry(QRect(QPoint(centre - field.width() / 2, kFieldTop), field));
    }
    const QRect okPlace(BitBtn1->pos(), ok);
    BitBtn1->setGeometry(okPlace);
    // Keeps 7 pixels between the buttons. In the design OK ends at pixel 96, so Cancel starts at
    // 96 + 1 + 7 = 104; a wider OK pushes it right.
    BitBtn4->setGeometry(QRect(QPoint(std::max(BitBtn4->x(), okPlace.right() + 1 + 7), BitBtn4->y()), cancel));

    // right() is the last pixel inside, hence the + 1; two more stay free at the edge. In the
    // design Cancel ends at 194, which gives exactly the client width of 197.
    const int width = std::max({kClientSize.width(), W2->geometry().right() + 1 + 2, BitBtn4->geometry().right() + 1 + 2});
    setFixedSize(width, kClientSize.height() + fieldGrowth + buttonGrowth);
}

void TColour::changeEvent(QEvent *event)
{
    // Not while the constructor sets the font: the controls come after it.
    const bool built = !designGeometry_.isEmpty();
    if (built && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
        fitToText();
    QDialog::changeEvent(event);
}

void TColour::centreOnScreen()
{
    // The owner's screen decides, so on a desktop with several screens the mixer opens on the one
    // where the owner is.
    const QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()).topLeft());
}

void TColour::showMixer()
{
    // Placed by the first showing or by the user, the window keeps its place.
    if (!testAttribute(Qt::WA_Moved))
        centreOnScreen();
    // show() leaves a minimised window minimised, so that state is cleared first.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TColour::BitBtn1Click()
{
    const QString code = mixer_.ColourCode();
    // An empty delivery function would throw when called. The code is handed over before accept()
    // hides the window.
    if (deliver_)
        deliver_(code);
    accept();
}

void TColour::BitBtn4Click()
{
    // Nothing is delivered, and the mixed colour is not put back: the next showing still has it.
    reject();
}
