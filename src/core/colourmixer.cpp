/*
 * Keeps the channel sliders, number fields, swatches, white level and palette in step. A changed
 * control runs its handler, which assigns to other controls, whose handlers run nested before the
 * assignment returns; assigning an equal value runs nothing, so the chains end. The handlers share
 * state_, and nested ones rewrite it, so a value read before an assignment may be out of date
 * after it. The sliders are the reference: state_ is refreshed from them, and the colour code is
 * built from their positions.
 */
#include "colourmixer.h"

#include <cstdlib>
#include <limits>

namespace {

constexpr std::array<PaletteColour, PaletteControl::CellCount> kPalette{{
    {0, 0, 0},
    {128, 0, 0},
    {0, 128, 0},
    {128, 128, 0},
    {0, 0, 128},
    {128, 0, 128},
    {0, 128, 128},
    {192, 192, 192},
    {128, 128, 128},
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {0, 0, 255},
    {255, 0, 255},
    {0, 255, 255},
    {255, 255, 255},
}};

// This cell holds 192, 192, 192, the colour FormCreate loads.
constexpr int kSilverCell = 7;

int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int digit = -1;
    if (u >= u'0' && u <= u'9')
        digit = u - u'0';
    else if (u >= u'a' && u <= u'f')
        digit = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        digit = u - u'A' + 10;
    // A letter is no digit in base 10: 'a' gives 10, which is not below the base, so the result is
    // -1.
    return digit < base ? digit : -1;
}

bool isHexMark(QChar c)
{
    return c == u'x' || c == u'X';
}

// The swatch value of one channel alone, by its place in red, green, blue.
ColourValue channelColour(int channelIndex, qint32 value)
{
    // Needs a value of 0..255, or it would spill into the next channel. Green 128 becomes 128 *
    // 256 = 32768.
    return ColourValue(value) << (8 * channelIndex);
}

QString hexByte(int value)
{
    // Padded to two digits, so 5 gives "05".
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

PaletteColour paletteColour(int index)
{
    return kPalette.at(std::size_t(qBound(0, index, PaletteControl::CellCount - 1)));
}

// Reads the number at the start of the text and stops at the first character that is no digit:
// "12a" gives 12, "$1F", "x1F" and "0x1F" give 31, and a text without digits gives 0. Only spaces
// are skipped in front.
qint32 ParseFieldInteger(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;

    bool signTaken = false;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        signTaken = true;
        negative = text[i] == u'-';
        ++i;
    }

    int base = 10;
    if (i < n && (text[i] == u'$' || isHexMark(text[i]))) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && isHexMark(text[i + 1])) {
        base = 16;
        i += 2;
    }
    if (base == 16 && signTaken)
        return 0;

    constexpr qint64 kLimit = std::numeric_limits<qint32>::max();
    qint64 value = 0;
    for (; i < n; ++i) {
        const int digit = digitValue(text[i], base);
        if (digit < 0)
            return qint32(value);
        // Stops at the largest 32-bit value instead of overflowing; the 64-bit product has room
        // for one more digit in either base.
        value = qMin(value * base + digit, kLimit);
    }
    return qint32(negative ? -value : value);
}

ColourMixer::ColourMixer()
{
    // The handlers hold this object's address, so the mixer has to stay where it was constructed.
    R1.setChangeHandler([this] { R1Change(); });
    G1.setChangeHandler([this] { G1Change(); });
    B1.setChangeHandler([this] { B1Change(); });
    W1.setChangeHandler([this] { W1Change(); });
    R2.setChangeHandler([this] { R2Change(); });
    G2.setChangeHandler([this] { G2Change(); });
    B2.setChangeHandler([this] { B2Change(); });
    W2.setChangeHandler([this] { W2Change(); });
    Grid1.setChangeHandler([this] { Grid1Change(); });
}

SliderControl &ColourMixer::slider(Channel channel)
{
    switch (channel) {
    case Channel::Red: return R1;
    case Channel::Green: return G1;
    case Channel::Blue: break;
    }
    return B1;
}

FieldControl &ColourMixer::field(Channel channel)
{
    switch (channel) {
    case Channel::Red: return R2;
    case Channel::Green: return G2;
    case Channel::Blue: break;
    }
    return B2;
}

SwatchControl &ColourMixer::swatch(Channel channel)
{
    switch (channel) {
    case Channel::Red: return R3;
    case Channel::Green: return G3;
    case Channel::Blue: break;
    }
    return B3;
}

qint32 &ColourMixer::value(Channel channel)
{
    switch (channel) {
    case Channel::Red: return state_.Red;
    case Channel::Green: return state_.Green;
    case Channel::Blue: break;
    }
    return state_.Blue;
}

qint32 &ColourMixer::fieldValue(Channel channel)
{
    switch (channel) {
    case Channel::Red: return state_.FieldRed;
    case Channel::Green: return state_.FieldGreen;
    case Channel::Blue: break;
    }
    return state_.FieldBlue;
}

void ColourMixer::readChannels()
{
    // Overwrites all three channels, including values a caller has put into state_ but not yet
    // into a slider.
    state_.Red = R1.position();
    state_.Green = G1.position();
    state_.Blue = B1.position();
}

ColourValue ColourMixer::MixColour() const
{
    return colourValue(state_.Red, state_.Green, state_.Blue);
}

QString ColourMixer::ColourCode() const
{
    // Slider positions are 0..255, so each takes two digits: 255, 128, 0 gives "#FF8000".
    return QLatin1Char('#') + hexByte(R1.position()) + hexByte(G1.position()) + hexByte(B1.position());
}

void ColourMixer::FormCreate()
{
    state_.Red = state_.Green = state_.Blue = state_.WhiteLevel = 255;
    // Loaded directly as well, because setIndex does nothing when the cell is already selected.
    LoadColour(192, 192, 192);
    Grid1.setIndex(kSilverCell);
}

void ColourMixer::LoadColour(int r, int g, int b)
{
    state_.Red = r;
    state_.Green = g;
    state_.Blue = b;
    // Set first so that the white-level slider returns to 255 without
    // shifting any channel.
    state_.WhiteLevel = 255;
    // Moving the red slider re-reads green and blue from their old positions; the next two
    // assignments put them right, so state_ holds r, g, b after the third.
    R1.setPosition(r);
    G1.setPosition(g);
    B1.setPosition(b);
    W1.setPosition(255);
    R2.setText(QString::number(r));
    G2.setText(QString::number(g));
    B2.setText(QString::number(b));
    W2.setText(QStringLiteral("255"));
    // Set here too, since sliders that already stood at these values ran no handler.
    Color.setColour(MixColour());
    R3.setColour(channelColour(0, state_.Red));
    G3.setColour(channelColour(1, state_.Green));
    B3.setColour(channelColour(2, state_.Blue));
}

void ColourMixer::R1Change() { channelSliderChanged(Channel::Red); }
void ColourMixer::G1Change() { channelSliderChanged(Channel::Green); }
void ColourMixer::B1Change() { channelSliderChanged(Channel::Blue); }
void ColourMixer::R2Change() { channelFieldChanged(Channel::Red); }
void ColourMixer::G2Change() { channelFieldChanged(Channel::Green); }
void ColourMixer::B2Change() { channelFieldChanged(Channel::Blue); }

void ColourMixer::channelSliderChanged(Channel channel)
{
    readChannels();
    swatch(channel).setColour(channelColour(int(channel), value(channel)));
    Color.setColour(MixColour());
    field(channel).setText(QString::number(value(channel)));
}

// Takes the typed number into the slider, whose handler then writes the plain decimal back: a
// pasted "$1F" moves the slider to 31 and the field shows 31.
void ColourMixer::channelFieldChanged(Channel channel)
{
    for (Channel other : Channels) {
        if (other != channel)
            value(other) = slider(other).position();
    }
    qint32 &typed = fieldValue(channel);
    typed = ParseFieldInteger(field(channel).text());
    if (typed > 255) {
        typed = 255;
        field(channel).setText(QStringLiteral("255"));
    } else if (typed < 0) {
        typed = 0;
    }
    // Each step reads the state afresh: the assignments above and below run
    // the handlers nested, and those rewrite it.
    slider(channel).setPosition(typed);

    // Read after the slider's move, when nested handlers have refreshed state_. The edited channel
    // comes from typed, because a slider that did not move has refreshed nothing.
    std::array<qint32, 3> shown{state_.Red, state_.Green, state_.Blue};
    shown[std::size_t(channel)] = typed;
    Color.setColour(colourValue(shown[0], shown[1], shown[2]));
    swatch(channel).setColour(channelColour(int(channel), typed));
}

// Moves the channels by the same step, each stopping at 0 or 255. From 200 and 5, a step of 10
// down gives 190 and 0, and 10 up again gives 200 and 10, so the difference between channels can
// be lost.
void ColourMixer::shiftChannelsByWhiteStep()
{
    // Each slider assignment runs that channel's handler, which re-reads all
    // three channels, so every channel uses the state as it then stands.
    const bool rose = state_.PrevWhiteLevel < state_.WhiteLevel;
    for (Channel channel : Channels) {
        const qint32 current = value(channel);
        if (rose && current != 255)
            slider(channel).setPosition(current + state_.WhiteStep);
        else if (!rose && current != 0)
            slider(channel).setPosition(current - state_.WhiteStep);
    }
}

void ColourMixer::showChannelFields()
{
    R2.setText(QString::number(state_.Red));
    G2.setText(QString::number(state_.Green));
    B2.setText(QString::number(state_.Blue));
}

void ColourMixer::W1Change()
{
    // The old level has to be saved before the new one replaces it, as the step is their
    // difference.
    state_.PrevWhiteLevel = state_.WhiteLevel;
    state_.WhiteLevel = W1.position();
    state_.WhiteStep = std::abs(state_.WhiteLevel - state_.PrevWhiteLevel);
    readChannels();
    shiftChannelsByWhiteStep();
    Color.setColour(MixColour());
    W3.setColour(colourValue(state_.WhiteLevel, state_.WhiteLevel, state_.WhiteLevel));
    // The nested W2Change reads back the level just stored, finds a step of 0 and does not shift
    // the channels a second time.
    W2.setText(QString::number(state_.WhiteLevel));
    showChannelFields();
}

void ColourMixer::W2Change()
{
    state_.PrevWhiteLevel = state_.WhiteLevel;
    readChannels();
    state_.WhiteLevel = ParseFieldInteger(W2.text());
    if (state_.WhiteLevel > 255) {
        // Stored before the text is assigned, so the nested W2Change already finds 255 as the
        // previous level.
        state_.WhiteLevel = 255;
        W2.setText(QStringLiteral("255"));
    } else if (state_.WhiteLevel < 0) {
        state_.WhiteLevel = 0;
    }
    state_.WhiteStep = std::abs(state_.WhiteLevel - state_.PrevWhiteLevel);
    // When this moves the slider, the nested W1Change finds the level already
    // applied and shifts by 0; the shift below then also finds a step of 0,
    // so a typed level leaves the channels alone.
    W1.setPosition(state_.WhiteLevel);
    shiftChannelsByWhiteStep();
    Color.setColour(MixColour());
    W3.setColour(colourValue(state_.WhiteLevel, state_.WhiteLevel, state_.WhiteLevel));
    showChannelFields();
}

void ColourMixer::Grid1Change()
{
    const PaletteColour colour = paletteColour(Grid1.index());
    LoadColour(colour.red, colour.green, colour.blue);
}
