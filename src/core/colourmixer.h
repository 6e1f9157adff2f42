#pragma once

#include "colourcontrols.h"

#include <QColor>
#include <QString>
#include <QStringView>

#include <array>

// The value shown by a swatch for one colour.
constexpr ColourValue colourValue(int red, int green, int blue)
{
    return ColourValue(red) + 256u * ColourValue(green) + 65536u * ColourValue(blue);
}

inline QColor toQColor(ColourValue colour)
{
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

struct PaletteColour {
    int red;
    int green;
    int blue;
};

// The 16 standard colours, cell by cell.
PaletteColour paletteColour(int index);

// Reads a number field: leading spaces, an optional sign, decimal digits or
// hexadecimal ones after "$", "x" or "0x". Reading stops quietly at the first
// other character and then drops the sign. Values beyond the 32-bit range
// stay at its end.
qint32 ParseFieldInteger(QStringView text);

// What the mixer's handlers read and write, shared between nested runs.
struct MixerState {
    qint32 Red = 0;
    qint32 Green = 0;
    qint32 Blue = 0;
    qint32 FieldRed = 0;
    qint32 FieldGreen = 0;
    qint32 FieldBlue = 0;
    qint32 WhiteLevel = 255;
    qint32 PrevWhiteLevel = 0;
    qint32 WhiteStep = 0;
};

// The colour mixer: three channels, a white level that shifts them together
// and a palette, held in step by the controls' change handlers. There is no
// model apart from the controls: the slider positions are the colour.
//
// A negative number in a field counts as 0 (the field keeps what was typed),
// just as a number above 255 counts as 255; so the swatches never show a
// value outside 0..255 and a negative white level never shifts the channels.
class ColourMixer {
public:
    ColourMixer();
    ColourMixer(const ColourMixer &) = delete;
    ColourMixer &operator=(const ColourMixer &) = delete;

    SliderControl R1{255}, G1{255}, B1{255}, W1{255};
    FieldControl R2{QStringLiteral("255")}, G2{QStringLiteral("255")}, B2{QStringLiteral("255")},
        W2{QStringLiteral("255")};
    SwatchControl R3{colourValue(255, 0, 0)}, G3{colourValue(0, 255, 0)}, B3{colourValue(0, 0, 255)},
        W3{colourValue(255, 255, 255)};
    SwatchControl Color{colourValue(255, 255, 255)};
    PaletteControl Grid1{15};

    const MixerState &state() const { return state_; }

    void FormCreate();
    void R1Change();
    void G1Change();
    void B1Change();
    void R2Change();
    void G2Change();
    void B2Change();
    void W1Change();
    void W2Change();
    void Grid1Change();
    void LoadColour(int r, int g, int b);

    ColourValue MixColour() const;
    // "#RRGGBB" from the slider positions.
    QString ColourCode() const;

private:
    enum class Channel { Red, Green, Blue };
    static constexpr std::array<Channel, 3> Channels{Channel::Red, Channel::Green, Channel::Blue};

    SliderControl &slider(Channel channel);
    FieldControl &field(Channel channel);
    SwatchControl &swatch(Channel channel);
    qint32 &value(Channel channel);
    qint32 &fieldValue(Channel channel);

    void readChannels();
    void channelSliderChanged(Channel channel);
    void channelFieldChanged(Channel channel);
    void shiftChannelsByWhiteStep();
    void showChannelFields();

    MixerState state_;
};
