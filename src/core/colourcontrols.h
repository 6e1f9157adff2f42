#pragma once

#include <QString>

#include <functional>

// The mixer's controls as the mixer sees them. Their handlers call each other
// through assignments, so each one runs its change handler at once, inside
// the assignment, and only when its value really changes. A window shows a
// control through its display callback, which is told before the handler
// runs, and feeds the user's input back through the same functions.

using ChangeHandler = std::function<void()>;

// A slider position, always 0..255.
class SliderControl {
public:
    explicit SliderControl(int position);

    int position() const { return position_; }
    // Limits the position to 0..255; runs the handler when it moves.
    void setPosition(int position);

    void setChangeHandler(ChangeHandler handler) { changed_ = std::move(handler); }
    void setDisplay(std::function<void(int)> display) { display_ = std::move(display); }

private:
    int position_;
    ChangeHandler changed_;
    std::function<void(int)> display_;
};

// A number field's text.
class FieldControl {
public:
    // The user may type or paste at most this many characters; assigned
    // texts are never cut.
    static constexpr int MaxTypedLength = 3;

    explicit FieldControl(QString text);

    const QString &text() const { return text_; }
    // An assignment: runs the handler when the text differs, compared exactly.
    void setText(const QString &text);
    // One edit by the user (a keystroke, paste or deletion), already shown by
    // the window: runs the handler once.
    void edit(const QString &text);

    void setChangeHandler(ChangeHandler handler) { changed_ = std::move(handler); }
    void setDisplay(std::function<void(const QString &)> display) { display_ = std::move(display); }

private:
    QString text_;
    ChangeHandler changed_;
    std::function<void(const QString &)> display_;
};

// The selected cell of the 16-colour palette, 0..15.
class PaletteControl {
public:
    static constexpr int CellCount = 16;

    explicit PaletteControl(int index);

    int index() const { return index_; }
    // Runs the handler only when the index changes; picking the selected
    // cell again does nothing.
    void setIndex(int index);

    void setChangeHandler(ChangeHandler handler) { changed_ = std::move(handler); }
    void setDisplay(std::function<void(int)> display) { display_ = std::move(display); }

private:
    int index_;
    ChangeHandler changed_;
    std::function<void(int)> display_;
};

// A colour value: red + 256 x green + 65536 x blue, top byte 0.
using ColourValue = quint32;

// A filled swatch; it has no handler.
class SwatchControl {
public:
    explicit SwatchControl(ColourValue colour);

    ColourValue colour() const { return colour_; }
    void setColour(ColourValue colour);

    void setDisplay(std::function<void(ColourValue)> display) { display_ = std::move(display); }

private:
    ColourValue colour_;
    std::function<void(ColourValue)> display_;
};
