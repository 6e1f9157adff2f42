/*
 * Checks the mixing rules without any widgets. The scenario table builds each case from small
 * steps that stand for user actions, runs them on a fresh ColourMixer after FormCreate and
 * compares the outcome with fixed numbers. The remaining tests take the palette, the colour code,
 * the number parser and the three control classes one at a time. Assignments call their handlers
 * before they return, so a single edit can go from a field to a slider and back to the field's
 * text; the expected values depend on that nesting and on the order of the steps.
 */
#include "colourmixer.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>
#include <vector>

namespace {

using Step = std::function<void(ColourMixer &)>;

// A pointer to member lets the table name a control before any mixer exists; the step applies it
// to the mixer of its own test. The lambda copies its captures because it runs after this function
// has returned.
Step slide(SliderControl ColourMixer::*slider, int position)
{
    return [=](ColourMixer &m) { (m.*slider).setPosition(position); };
}

// One user edit that leaves the field reading `text`, as a paste over the
// whole field or a deletion does.
Step edit(FieldControl ColourMixer::*field, QString text)
{
    return [=](ColourMixer &m) { (m.*field).edit(text); };
}

// Typing key by key: the first key replaces the selected text, each further
// one is added at the end of what the field then reads, which may have been
// rewritten by the previous key's handlers.
Step type(FieldControl ColourMixer::*field, QString keys)
{
    // The text is read anew for each key. Typing -5 over 192 shows why: the lone minus reads as 0,
    // the slider moves to 0 and the field is rewritten to 0, so the next key makes 05 and the
    // result is 5, not -5.
    return [=](ColourMixer &m) {
        FieldControl &f = m.*field;
        f.edit(keys.left(1));
        for (qsizetype i = 1; i < keys.size(); ++i)
            f.edit(f.text() + keys.at(i));
    };
}

Step pick(int cell)
{
    return [=](ColourMixer &m) { m.Grid1.setIndex(cell); };
}

// Steps apply from first to last. Rows that leave out `cell` expect 7, the cell FormCreate
// selects, so changing a slider or a field must not move the grid's selection.
struct MixerCase {
    const char *name;
    std::vector<Step> steps;  // after FormCreate
    std::array<int, 4> sliders;  // R1, G1, B1, W1
    std::array<const char *, 4> fields;  // R2, G2, B2, W2
    int cell = 7;
};

void PrintTo(const MixerCase &c, std::ostream *os)
{
    *os << c.name;
}

class MixerScenario : public ::testing::TestWithParam<MixerCase> {};

TEST_P(MixerScenario, EndsInState)
{
    const MixerCase &c = GetParam();
    ColourMixer m;
    // FormCreate has to come first: it takes the mixer from full white with cell 15 selected to
    // silver with cell 7, the state from which the table's numbers are worked out.
    m.FormCreate();
    for (const Step &step : c.steps)
        step(m);

    EXPECT_EQ(m.R1.position(), c.sliders[0]);
    EXPECT_EQ(m.G1.position(), c.sliders[1]);
    EXPECT_EQ(m.B1.position(), c.sliders[2]);
    EXPECT_EQ(m.W1.position(), c.sliders[3]);
    EXPECT_EQ(m.R2.text(), QString::fromUtf8(c.fields[0]));
    EXPECT_EQ(m.G2.text(), QString::fromUtf8(c.fields[1]));
    EXPECT_EQ(m.B2.text(), QString::fromUtf8(c.fields[2]));
    EXPECT_EQ(m.W2.text(), QString::fromUtf8(c.fields[3]));
    EXPECT_EQ(m.Grid1.index(), c.cell);

    // Whatever the fields read, the swatches show the sliders' colour, so no
    // swatch ever shows a value outside 0..255.
    const int r = m.R1.position(), g = m.G1.position(), b = m.B1.position(), w = m.W1.position();
    EXPECT_EQ(m.Color.colour(), colourValue(r, g, b));
    EXPECT_EQ(m.R3.colour(), colourValue(r, 0, 0));
    EXPECT_EQ(m.G3.colour(), colourValue(0, g, 0));
    EXPECT_EQ(m.B3.colour(), colourValue(0, 0, b));
    EXPECT_EQ(m.W3.colour(), colourValue(w, w, w));
    // The state has to follow the sliders and not the field texts: with W2 reading -99 the white
    // level is still 0, so a later move to 10 adds 10 to the channels.
    EXPECT_EQ(m.state().WhiteLevel, w);
    EXPECT_EQ(m.state().Red, r);
    EXPECT_EQ(m.state().Green, g);
    EXPECT_EQ(m.state().Blue, b);
}

// A move of W1 adds its difference to the channels, each held within 0..255. From 255 to 200 is
// -55, so 192 becomes 137 while 30 stops at 0; the way back gives 55, not 30, because the cut-off
// part isn't kept. Typing a white level shifts nothing but sets the base for the next move: 50
// typed, then a slide to 60, adds 10. A field is rewritten when its slider moves; otherwise it
// keeps the typed text, as with 12a.
INSTANTIATE_TEST_SUITE_P(
    ColourMixer, MixerScenario,
    ::testing::Values(
        MixerCase{"SilverAtStart", {}, {192, 192, 192, 255}, {"192", "192", "192", "255"}},
        MixerCase{"WhiteDown55", {slide(&ColourMixer::W1, 200)}, {137, 137, 137, 200}, {"137", "137", "137", "200"}},
        MixerCase{"WhiteDown55AndBack",
                  {slide(&ColourMixer::W1, 200), slide(&ColourMixer::W1, 255)},
                  {192, 192, 192, 255},
                  {"192", "192", "192", "255"}},
        MixerCase{"LowChannelsLowered",
                  {slide(&ColourMixer::R1, 30), slide(&ColourMixer::B1, 0), slide(&ColourMixer::W1, 200)},
                  {0, 137, 0, 200},
                  {"0", "137", "0", "200"}},
        MixerCase{"LowChannelsLoweredAndRaised",
                  {slide(&ColourMixer::R1, 30), slide(&ColourMixer::B1, 0), slide(&ColourMixer::W1, 200),
                   slide(&ColourMixer::W1, 255)},
                  {55, 192, 55, 255},
                  {"55", "192", "55", "255"}},
        MixerCase{"ChannelAt255TakesNoPartInRise",
                  {slide(&ColourMixer::W1, 200), slide(&ColourMixer::R1, 255), slide(&ColourMixer::W1, 210)},
                  {255, 147, 147, 210},
                  {"255", "147", "147", "210"}},
        MixerCase{"ChannelAt250StopsAt255",
                  {slide(&ColourMixer::W1, 200), slide(&ColourMixer::R1, 250), slide(&ColourMixer::W1, 210)},
                  {255, 147, 147, 210},
                  {"255", "147", "147", "210"}},
        MixerCase{"SliderAssignmentIsLimited",
                  {slide(&ColourMixer::R1, 300), slide(&ColourMixer::G1, -4)},
                  {255, 0, 192, 255},
                  {"255", "0", "192", "255"}},
        MixerCase{"Typed300InChannel", {type(&ColourMixer::R2, "300")}, {255, 192, 192, 255}, {"255", "192", "192", "255"}},
        MixerCase{"Typed300InWhite",
                  {slide(&ColourMixer::W1, 200), type(&ColourMixer::W2, "300")},
                  {137, 137, 137, 255},
                  {"137", "137", "137", "255"}},
        MixerCase{"PastedHexMovesSlider", {edit(&ColourMixer::R2, "$FF")}, {255, 192, 192, 255}, {"255", "192", "192", "255"}},
        MixerCase{"ClearedWithSliderAbove0", {edit(&ColourMixer::R2, "")}, {0, 192, 192, 255}, {"0", "192", "192", "255"}},
        MixerCase{"ClearedWithSliderAt0",
                  {slide(&ColourMixer::R1, 0), edit(&ColourMixer::R2, "")},
                  {0, 192, 192, 255},
                  {"", "192", "192", "255"}},
        MixerCase{"TextThatKeepsSliderStaysAsTyped",
                  {type(&ColourMixer::R2, "12"), edit(&ColourMixer::R2, "12a")},
                  {12, 192, 192, 255},
                  {"12a", "192", "192", "255"}},
        MixerCase{"RepeatedPositionChangesNothing",
                  {type(&ColourMixer::R2, "12"), edit(&ColourMixer::R2, "12a"), slide(&ColourMixer::R1, 12)},
                  {12, 192, 192, 255},
                  {"12a", "192", "192", "255"}},
        MixerCase{"TypedWhiteLevelLeavesChannels",
                  {type(&ColourMixer::W2, "50")},
                  {192, 192, 192, 50},
                  {"192", "192", "192", "50"}},
        MixerCase{"TypedWhiteLevelThenSliderShiftsByItsOwnStep",
                  {type(&ColourMixer::W2, "50"), slide(&ColourMixer::W1, 60)},
                  {202, 202, 202, 60},
                  {"202", "202", "202", "60"}},
        MixerCase{"Palette9ResetsWhiteWithoutShift",
                  {slide(&ColourMixer::W1, 100), pick(9)},
                  {255, 0, 0, 255},
                  {"255", "0", "0", "255"},
                  9},
        MixerCase{"SelectedCellPickedAgainChangesNothing",
                  {slide(&ColourMixer::R1, 0), pick(7)},
                  {0, 192, 192, 255},
                  {"0", "192", "192", "255"}},
        MixerCase{"SilverWhite100", {slide(&ColourMixer::W1, 100)}, {37, 37, 37, 100}, {"37", "37", "37", "100"}},
        MixerCase{"SilverWhite100Then0",
                  {slide(&ColourMixer::W1, 100), slide(&ColourMixer::W1, 0)},
                  {0, 0, 0, 0},
                  {"0", "0", "0", "0"}},
        MixerCase{"SilverWhite100Then0Then255",
                  {slide(&ColourMixer::W1, 100), slide(&ColourMixer::W1, 0), slide(&ColourMixer::W1, 255)},
                  {255, 255, 255, 255},
                  {"255", "255", "255", "255"}},
        MixerCase{"RedWhite200AndBack",
                  {pick(9), slide(&ColourMixer::W1, 200), slide(&ColourMixer::W1, 255)},
                  {255, 55, 55, 255},
                  {"255", "55", "55", "255"},
                  9},
        MixerCase{"NegativeChannelWithSliderAbove0",
                  {edit(&ColourMixer::R2, "-5")},
                  {0, 192, 192, 255},
                  {"0", "192", "192", "255"}},
        MixerCase{"NegativeChannelWithSliderAt0KeepsText",
                  {slide(&ColourMixer::G1, 0), edit(&ColourMixer::G2, "-5")},
                  {192, 0, 192, 255},
                  {"192", "-5", "192", "255"}},
        MixerCase{"NegativeChannelTypedKeyByKey",
                  {type(&ColourMixer::R2, "-5")},
                  {5, 192, 192, 255},
                  {"5", "192", "192", "255"}},
        MixerCase{"NegativeWhiteWithSliderAbove0",
                  {slide(&ColourMixer::W1, 100), edit(&ColourMixer::W2, "-5")},
                  {37, 37, 37, 0},
                  {"37", "37", "37", "0"}},
        MixerCase{"NegativeWhiteWithSliderAt0KeepsText",
                  {type(&ColourMixer::W2, "0"), edit(&ColourMixer::W2, "-99")},
                  {192, 192, 192, 0},
                  {"192", "192", "192", "-99"}},
        MixerCase{"NegativeWhiteDoesNotSkewNextSliderStep",
                  {type(&ColourMixer::W2, "0"), edit(&ColourMixer::W2, "-99"), slide(&ColourMixer::W1, 10)},
                  {202, 202, 202, 10},
                  {"202", "202", "202", "10"}}),
    [](const ::testing::TestParamInfo<MixerCase> &info) { return std::string(info.param.name); });

TEST(ColourMixer, InitialControlsBeforeFormCreate)
{
    ColourMixer m;
    EXPECT_EQ(m.R1.position(), 255);
    EXPECT_EQ(m.W2.text(), QStringLiteral("255"));
    // These values hold red in the lowest byte and blue in the third, the reverse of the order in
    // ColourCode(), where red comes first.
    EXPECT_EQ(m.R3.colour(), 0x0000FFu);
    EXPECT_EQ(m.G3.colour(), 0x00FF00u);
    EXPECT_EQ(m.B3.colour(), 0xFF0000u);
    EXPECT_EQ(m.W3.colour(), 0xFFFFFFu);
    EXPECT_EQ(m.Color.colour(), 0xFFFFFFu);
    EXPECT_EQ(m.Grid1.index(), 15);
}

TEST(ColourMixer, ColourCodeComesFromSliderPositions)
{
    ColourMixer m;
    m.FormCreate();
    EXPECT_EQ(m.ColourCode(), QStringLiteral("#C0C0C0"));
    m.R1.setPosition(10);
    m.G1.setPosition(200);
    m.B1.setPosition(5);
    EXPECT_EQ(m.ColourCode(), QStringLiteral("#0AC805"));
    // The field now reads 12a but the slider stands at 12, which is 0C; the code takes the slider.
    m.R2.edit(QStringLiteral("12a"));
    EXPECT_EQ(m.ColourCode(), QStringLiteral("#0CC805"));
    m.Grid1.setIndex(9);
    EXPECT_EQ(m.ColourCode(), QStringLiteral("#FF0000"));
}

TEST(ColourMixer, EveryPaletteCellLoadsItsColour)
{
    ColourMixer m;
    m.FormCreate();
    // The position in the array is the cell number, so the order of entries matters: 7 has to be
    // silver, the cell FormCreate selects, and 15 white.
    const std::array<PaletteColour, 16> expected{{
        {0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0},
        {0, 0, 128}, {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
        {128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
        {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
    }};
    // From a lowered white level, so each pick must also restore it.
    for (int cell : {15, 0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7}) {
        SCOPED_TRACE(cell);
        // Going from 255 to 128 also takes up to 127 off each channel of the previous pick, so the
        // exact values checked below show that a pick replaces the channels instead of adding to
        // them.
        m.W1.setPosition(128);
        // Picking the selected cell does nothing, so the loop starts away from 7 and visits each
        // cell once; every call here is then a real change.
        m.Grid1.setIndex(cell);
        const PaletteColour &c = expected[std::size_t(cell)];
        EXPECT_EQ(m.R1.position(), c.red);
        EXPECT_EQ(m.G1.position(), c.green);
        EXPECT_EQ(m.B1.position(), c.blue);
        EXPECT_EQ(m.W1.position(), 255);
        EXPECT_EQ(m.B2.text(), QString::number(c.blue));
        EXPECT_EQ(m.Color.colour(), colourValue(c.red, c.green, c.blue));
    }
}

struct ParseCase {
    const char *name;
    const char *text;
    qint32 value;
};

void PrintTo(const ParseCase &c, std::ostream *os)
{
    *os << c.name << " \"" << c.text << '"';
}

class ParseField : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseField, Reads)
{
    EXPECT_EQ(ParseFieldInteger(QString::fromUtf8(GetParam().text)), GetParam().value);
}

// A minus counts only when reading reaches the end of the text: -5 is negative, while -5a gives 5
// and a blank after -9 gives 9. Hexadecimal takes $, x or 0x, but a sign in front of the prefix
// makes the result 0, as does text where no digit can be read. Large numbers stop at 2147483647,
// and the negative case is that limit negated, not the lowest 32-bit value. Nothing here is held
// to 0..255; that happens when the number reaches a slider.
INSTANTIATE_TEST_SUITE_P(
    ColourMixer, ParseField,
    ::testing::Values(ParseCase{"Decimal", "123", 123},
                      ParseCase{"DollarHex", "$FF", 255},
                      ParseCase{"XHex", "x1f", 31},
                      ParseCase{"UpperXHex", "X1F", 31},
                      ParseCase{"ZeroXHex", "0x1F", 31},
                      ParseCase{"ZeroUpperXHex", "0Xff", 255},
                      ParseCase{"StopsAtLetter", "12a", 12},
                      ParseCase{"HexStopsAtNonHexDigit", "$fg", 15},
                      ParseCase{"Negative", "-5", -5},
                      ParseCase{"NegativeStoppedDropsSign", "-5a", 5},
                      ParseCase{"Plus", "+7", 7},
                      ParseCase{"Empty", "", 0},
                      ParseCase{"Blanks", "   ", 0},
                      ParseCase{"LeadingBlanks", "  42", 42},
                      ParseCase{"LeadingBlanksNegative", " -8", -8},
                      ParseCase{"TrailingBlankStops", "-9 ", 9},
                      ParseCase{"BlankAfterSign", "- 5", 0},
                      ParseCase{"MinusAlone", "-", 0},
                      ParseCase{"PlusAlone", "+", 0},
                      ParseCase{"DollarAlone", "$", 0},
                      ParseCase{"ZeroXAlone", "0x", 0},
                      ParseCase{"Zero", "0", 0},
                      ParseCase{"LeadingZeros", "007", 7},
                      ParseCase{"SignBeforeDollar", "-$FF", 0},
                      ParseCase{"SignBeforeX", "+x1f", 0},
                      ParseCase{"SignBeforeZeroX", "-0x10", 0},
                      ParseCase{"LetterFirst", "a12", 0},
                      ParseCase{"HugeStaysAtTop", "99999999999", 2147483647},
                      ParseCase{"HugeNegative", "-99999999999", -2147483647}),
    [](const ::testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.name); });

// The control rules the handlers rely on.

TEST(SliderControl, RunsHandlerInsideAssignmentOnlyOnRealChange)
{
    SliderControl slider(255);
    std::vector<int> seen;
    slider.setChangeHandler([&] { seen.push_back(slider.position()); });
    // The handler runs when the limited position differs from the old one, whatever number was
    // assigned: 300 becomes 255 and counts, 256 then also becomes 255 and doesn't; -1 and -50 give
    // one run for 0. Seven assignments make four runs. The same rule lets a slider and its field
    // assign to each other without going round for ever.
    const struct {
        int assigned;
        int position;
    } steps[] = {{100, 100}, {100, 100}, {300, 255}, {256, 255}, {-1, 0}, {-50, 0}, {1, 1}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.assigned);
        slider.setPosition(step.assigned);
        EXPECT_EQ(slider.position(), step.position);
    }
    EXPECT_EQ(seen, (std::vector<int>{100, 255, 0, 1}));
}

TEST(SliderControl, DisplayIsToldBeforeHandlerRuns)
{
    SliderControl slider(0);
    std::vector<QString> order;
    // One list takes both callbacks so that their order can be compared. If the handler came first
    // and assigned a new position, the display could be told the newer value and then the older
    // one.
    slider.setDisplay([&](int p) { order.push_back(QStringLiteral("display %1").arg(p)); });
    slider.setChangeHandler([&] { order.push_back(QStringLiteral("handler")); });
    slider.setPosition(7);
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("display 7"), QStringLiteral("handler")}));
}

TEST(FieldControl, AssignmentRunsHandlerOnceOnlyWhenTextDiffers)
{
    FieldControl field(QStringLiteral("ff"));
    std::vector<QString> seen;
    field.setChangeHandler([&] { seen.push_back(field.text()); });
    // The comparison is exact, so FF counts as a change from ff, and clearing twice counts once.
    // 1234 goes through because an assignment isn't held to the three characters allowed in
    // typing.
    for (const char *text : {"ff", "FF", "FF", "", "", "1234"})
        field.setText(QString::fromUtf8(text));
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("FF"), QString(), QStringLiteral("1234")}));
    EXPECT_EQ(field.text(), QStringLiteral("1234"));
}

TEST(FieldControl, EachUserEditRunsHandlerOnce)
{
    FieldControl field(QStringLiteral("255"));
    int runs = 0;
    int displays = 0;
    field.setChangeHandler([&] { ++runs; });
    field.setDisplay([&](const QString &) { ++displays; });
    field.edit(QStringLiteral("5"));
    field.edit(QStringLiteral("50"));
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(displays, 0) << "the widget already shows what the user typed";
}

TEST(FieldControl, NestedAssignmentFromHandlerRunsHandlerAgain)
{
    // The braces matter: with parentheses this would declare a function that returns a
    // FieldControl.
    FieldControl field{QString()};
    std::vector<QString> seen;
    field.setChangeHandler([&] {
        seen.push_back(field.text());
        // With 300 entered, this assignment runs the handler a second time from inside the first.
        // There it assigns 255 again, which is no change, so the nesting ends and two texts are
        // recorded.
        field.setText(QStringLiteral("255"));
    });
    field.edit(QStringLiteral("300"));
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("300"), QStringLiteral("255")}));
}

TEST(PaletteControl, RunsHandlerOnlyWhenIndexChanges)
{
    PaletteControl palette(15);
    std::vector<int> seen;
    palette.setChangeHandler([&] { seen.push_back(palette.index()); });
    // Limits apply before the comparison: 99 becomes 15, so the 15 after it is no change, and -3
    // becomes 0. The first 15 is the starting index and the second 7 a repeat, which leaves four
    // runs out of seven.
    for (int index : {15, 7, 7, 9, 99, 15, -3})
        palette.setIndex(index);
    EXPECT_EQ(seen, (std::vector<int>{7, 9, 15, 0}));
}

} // namespace
