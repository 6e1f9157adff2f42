/*
 * Builds a fixed-size dialog from hand-placed widgets: a bevelled panel with painted, clickable
 * images and a read-only notice, and an OK button beneath it. The constructor's steps depend on
 * their order, since the images and the notice are children of the panel and the connections need
 * the finished widgets. A click on an image goes from its signal to a handler and on to
 * openAddress, which hands the address to Shell. Closing the box ends in FormClose, which runs the
 * callback given at construction.
 */
#include "taboutbox.h"

#include "application.h"
#include "shell.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QUrl>

namespace {

constexpr char kWebAddress1[] = "https://www.orvane.example/";
constexpr char kWebAddress2[] = "https://support.orvane.example/";
constexpr char kWebAddress3[] = "https://store.orvane.example/";

constexpr QSize kClientSize(385, 266);
constexpr QSize kImageSize(110, 50);
constexpr int kImageTop = 160;

// CustomizeWindowHint switches off the default title-bar decorations, so the box gets just those
// named here: the title, the system menu and the close button.
constexpr Qt::WindowFlags kWindowFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
    | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

constexpr char kNotice[] =
    "Orvane HTML Editor 3.2\n"
    "\n"
    "A small editor for writing HTML by hand: open a page, edit its markup, "
    "mix a colour for it, print it, and see it in your web browser.\n"
    "\n"
    "Copyright (C) Orvane. All rights reserved.\n"
    "\n"
    "This program is provided as is, without warranty of any kind. "
    "Pages you write with it are yours.\n"
    "\n"
    "News and updates: www.orvane.example\n"
    "Questions and help: support.orvane.example\n"
    "Licences: store.orvane.example\n"
    "\n"
    "Thank you for using Orvane HTML Editor.";

QString toolTipFor(const char *address)
{
    return QStringLiteral("Goto ") + QLatin1String(address);
}

// Font sizes and text bands are worked out from the height of the area, so the lettering follows
// the size of the widget.
void paintLogo(QPainter &painter, const QRect &area)
{
    QLinearGradient sky(area.topLeft(), area.bottomLeft());
    sky.setColorAt(0, QColor(0x1f, 0x5f, 0x8b));
    sky.setColorAt(1, QColor(0x0b, 0x2d, 0x4a));
    painter.setPen(Qt::NoPen);
    painter.setBrush(sky);
    painter.drawRoundedRect(area.adjusted(1, 1, -1, -1), 6, 6);

    QFont font = painter.font();
    font.setBold(true);
    // Multiplying before dividing matters in whole numbers: a height of 50 gives 50 * 11 / 20 = 27
    // pixels, while 11 / 20 by itself would be 0.
    font.setPixelSize(area.height() * 11 / 20);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(area.adjusted(0, 0, 0, -area.height() / 4), Qt::AlignCenter, QStringLiteral("ORVANE"));

    font.setBold(false);
    font.setPixelSize(area.height() / 5);
    painter.setFont(font);
    painter.setPen(QColor(0xf2, 0xb1, 0x3a));
    // The lower line is centred in its own band: at height 50 it starts 25 pixels down and stops 2
    // short of the bottom, which leaves 23 pixels for a 10-pixel font.
    painter.drawText(area.adjusted(0, area.height() / 2, 0, -2), Qt::AlignCenter,
                     QStringLiteral("HTML Editor 3.2"));
}

void paintBadge(QPainter &painter, const QRect &area, const QString &title, const QString &host, QColor colour)
{
    painter.setPen(colour.darker(150));
    painter.setBrush(colour);
    // The half-pixel inset puts the one-pixel outline on pixel centres, so it stays sharp and
    // inside the area.
    painter.drawRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);

    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(area.height() * 2 / 5);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(area.adjusted(0, 2, 0, -area.height() / 3), Qt::AlignCenter, title);

    font.setBold(false);
    font.setPixelSize(area.height() / 5);
    painter.setFont(font);
    // At height 50 this band runs from 30 to 47, under a 20-pixel title centred at about 18.
    painter.drawText(area.adjusted(0, area.height() * 3 / 5, 0, -3), Qt::AlignCenter, host);
}

// Keeps Enter and Esc, which would otherwise reach the dialog and close it
// while the reader is only scrolling the notice.
class NoticeText : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            // An accepted event stops here; an ignored one would travel up through the parent
            // widgets.
            event->accept();
            return;
        default:
            QPlainTextEdit::keyPressEvent(event);
        }
    }
};

} // namespace

// An image the user clicks to follow a link. Painted on demand rather than
// into a pixmap, so building the box at start-up draws nothing.
class LinkImage : public QWidget {
    Q_OBJECT

public:
    using Artwork = std::function<void(QPainter &, const QRect &)>;

    LinkImage(Artwork artwork, QWidget *parent)
        : QWidget(parent)
        , artwork_(std::move(artwork))
    {
        setCursor(Qt::PointingHandCursor);
    }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        artwork_(painter, rect());
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // A press of another button clears the flag, so a later left release alone does not count
        // as a click.
        pressed_ = event->button() == Qt::LeftButton;
    }

    // A click is a press and a release both on the image.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt sends the release to the widget that took the press, even when the pointer has left
        // it, so the rectangle test is what lets the user back out of a click.
        const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        pressed_ = false;
        if (click)
            Q_EMIT clicked();
    }

private:
    Artwork artwork_;
    bool pressed_ = false;
};

// A child window of the frame, so that the window manager or compositor keeps
// it above the frame; the frame disables only its contents meanwhile, never
// its own window, which would disable the box too.
TAboutBox::TAboutBox(QWidget *owner, std::function<void()> formClose)
    : QDialog(owner, kWindowFlags)
    , formClose_(std::move(formClose))
{
    setupWindow();
    createPanel();
    createImages();
    createNotice();
    createButton();
    createConnections();
    Memo1->setFocus();
}

void TAboutBox::setupWindow()
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("ORVANE - About"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    // The children have absolute positions and no layout, so a resizable box would leave them
    // stranded.
    setFixedSize(kClientSize);
    // A window of its own, yet closing it must never end the program; its
    // icon is the application's, which every top-level window takes.
    setAttribute(Qt::WA_QuitOnClose, false);
}

void TAboutBox::createPanel()
{
    // A sunken box line is a lowered outer bevel around a raised inner one.
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Panel1->setLineWidth(1);
    Panel1->setMidLineWidth(0);
    // The right edge falls at 8 + 369 = 377, which leaves the same 8 pixels in a 385-pixel box;
    // the bottom at 225 clears the OK button at 236.
    Panel1->setGeometry(8, 8, 369, 217);
}

void TAboutBox::createImages()
{
    ProgramIcon = new LinkImage(paintLogo, Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(72, 8, 210, 50);
    ProgramIcon->setToolTip(toolTipFor(kWebAddress1));

    // Makes the paint function for one badge. It captures views of the texts, not copies, so title
    // and host must outlive the image; string literals do.
    const auto badge = [](const char *title, const char *host, QColor colour) {
        return [title = QLatin1String(title), host = QLatin1String(host), colour](QPainter &painter,
                                                                                   const QRect &area) {
            paintBadge(painter, area, title, host, colour);
        };
    };
    // Panel1 must exist before this runs, as it becomes the parent. Images 110 wide at 8, 128 and
    // 248 leave gaps of 10 and end at 358, within the panel's 369.
    const auto addImage = [this](const char *name, int left, LinkImage::Artwork artwork, const char *address) {
        auto *image = new LinkImage(std::move(artwork), Panel1);
        image->setObjectName(QLatin1String(name));
        image->setGeometry(QRect(QPoint(left, kImageTop), kImageSize));
        image->setToolTip(toolTipFor(address));
        return image;
    };
    Image1 = addImage("Image1", 8, badge("Web site", "www.orvane.example", QColor(0x1f, 0x5f, 0x8b)), kWebAddress1);
    Image2 = addImage("Image2", 128, badge("Support", "support.orvane.example", QColor(0x2e, 0x7d, 0x32)),
                      kWebAddress2);
    Image3 = addImage("Image3", 248, badge("Store", "store.orvane.example", QColor(0xb3, 0x5c, 0x12)), kWebAddress3);
}

void TAboutBox::createNotice()
{
    Memo1 = new NoticeText(Panel1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Fits between the logo, which ends at 8 + 50 = 58, and the row of images at 160: the notice
    // covers 64 to 153.
    Memo1->setGeometry(8, 64, 353, 89);
    Memo1->setReadOnly(true);
    // Tab has to lead out of the notice, because Enter and Esc do nothing while it has the focus.
    Memo1->setTabChangesFocus(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setPlainText(QLatin1String(kNotice));
}

void TAboutBox::createButton()
{
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(159, 236, 75, 25);
    OKButton->setDefault(true);
}

void TAboutBox::createConnections()
{
    connectHandler(ProgramIcon, &LinkImage::clicked, this, [this] { ProgramIconClick(); });
    connectHandler(Image1, &LinkImage::clicked, this, [this] { Image1Click(); });
    connectHandler(Image2, &LinkImage::clicked, this, [this] { Image2Click(); });
    connectHandler(Image3, &LinkImage::clicked, this, [this] { Image3Click(); });
    connectHandler(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    // Every way of closing a dialog (OK, the close button, Alt+F4, Esc on the
    // button) ends in done(), which hides it and reports finished.
    connectHandler(this, &QDialog::finished, this, [this] { FormClose(); });
}

// move() sets WA_Moved, so a successful centring is not repeated by showNotice. Without a screen
// nothing is moved, and the next showing tries again.
void TAboutBox::centreOnScreen()
{
    const QWidget *active = QApplication::activeWindow();
    // No window of the program may be active, for instance when another program has the focus; the
    // primary screen then stands in, and that can be null too.
    const QScreen *screen = active ? active->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()).topLeft());
}

void TAboutBox::showNotice()
{
    // Placed by the first showing or by the user, the box keeps its place.
    if (!testAttribute(Qt::WA_Moved))
        centreOnScreen();
    // show() returns at once, so the caller goes on running while the box is open; the two calls
    // after it matter when the box is already visible behind another window.
    show();
    raise();
    activateWindow();
}

void TAboutBox::openAddress(const char *address)
{
    Shell::instance().openUrl(QUrl(QLatin1String(address)), this);
}

void TAboutBox::ProgramIconClick()
{
    openAddress(kWebAddress1);
}

void TAboutBox::Image1Click()
{
    openAddress(kWebAddress1);
}

void TAboutBox::Image2Click()
{
    openAddress(kWebAddress2);
}

void TAboutBox::Image3Click()
{
    openAddress(kWebAddress3);
}

void TAboutBox::OKButtonClick()
{
    // accept() emits finished, which already leads to FormClose; calling that here as well would
    // run the callback twice.
    accept();
}

void TAboutBox::FormClose()
{
    // Calling an empty std::function throws, so a box built without a callback simply closes.
    if (formClose_)
        formClose_();
}

#include "taboutbox.moc"
