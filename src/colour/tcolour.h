#pragma once

#include "colourmixer.h"

#include <QDialog>
#include <QHash>
#include <QRect>

#include <functional>

class ColourGrid;
class ColourSwatch;
class QLineEdit;
class QPushButton;
class QSlider;

// The colour mixer's window: one instance, created hidden, shown without
// blocking and only hidden again, so the colour stays as the user left it.
class TColour : public QDialog {
    Q_OBJECT

public:
    // Receives the colour code when the user presses OK.
    using Delivery = std::function<void(const QString &code)>;

    // The window stays above `owner`'s window.
    TColour(QWidget *owner, Delivery deliver);

    // Shows the mixer, centred on the screen the first time and where it was
    // left afterwards; when it is already shown, only brings it forward.
    void showMixer();

private:
    void setupWindow();
    void createSwatches();
    void createSliders();
    void createFields();
    void createPaletteAndPreview();
    void createButtons();
    void setupTabOrder();
    void bindMixer();
    // Grows the number fields and buttons where the desktop's font and theme
    // need more room than the design gave them, and the window with them.
    void fitToText();

    ColourSwatch *addSwatch(const char *name, QRect area, ColourValue colour);
    QSlider *addSlider(const char *name, int left);
    QLineEdit *addField(const char *name, int left);
    void bindSlider(QSlider *slider, SliderControl &control);
    void bindField(QLineEdit *field, FieldControl &control);
    void bindSwatch(ColourSwatch *swatch, SwatchControl &control);
    void bindPalette(ColourGrid *grid, PaletteControl &control);
    void centreOnScreen();
    void changeEvent(QEvent *event) override;

    void BitBtn1Click();
    void BitBtn4Click();

    ColourMixer mixer_;
    Delivery deliver_;

    QSlider *R1 = nullptr;
    QSlider *G1 = nullptr;
    QSlider *B1 = nullptr;
    QSlider *W1 = nullptr;
    QLineEdit *R2 = nullptr;
    QLineEdit *G2 = nullptr;
    QLineEdit *B2 = nullptr;
    QLineEdit *W2 = nullptr;
    ColourSwatch *R3 = nullptr;
    ColourSwatch *G3 = nullptr;
    ColourSwatch *B3 = nullptr;
    ColourSwatch *W3 = nullptr;
    ColourSwatch *Color = nullptr;
    ColourGrid *Grid1 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn4 = nullptr;
    // Every control's place in the design, which fitToText starts from.
    QHash<QWidget *, QRect> designGeometry_;
};
