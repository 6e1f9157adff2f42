#include "tdocwindow.h"

#include "application.h"
#include "documenttext.h"
#include "editor.h"
#include "framecommands.h"
#include "icons.h"
#include "messages.h"
#include "textfile.h"

#include <QAction>
#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QAction *makeAction(QObject *owner, const char *name, const QString &caption, const QKeySequence &shortcut = {})
{
    auto *action = new QAction(caption, owner);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(shortcut);
    return action;
}

} // namespace

TDocWindow::TDocWindow(FrameCommands &frame, QWidget *parent) : QWidget(parent), frame_(frame)
{
    setWindowTitle(QStringLiteral("Untitled 1"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    createActions();
    createMenus();
    createToolBar();
    createLayout();
    FormCreate();
}

void TDocWindow::createActions()
{
    New1 = makeAction(this, "New1", QStringLiteral("&New"), QKeySequence(Qt::CTRL | Qt::Key_N));
    Open1 = makeAction(this, "Open1", QStringLiteral("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    Close1 = makeAction(this, "Close1", QStringLiteral("&Close"));
    Save1 = makeAction(this, "Save1", QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S));
    Saveas1 = makeAction(this, "Saveas1", QStringLiteral("Save &as..."));
    Print1 = makeAction(this, "Print1", QStringLiteral("&Print"), QKeySequence(Qt::CTRL | Qt::Key_P));
    Printersetup1 = makeAction(this, "Printersetup1", QStringLiteral("Printer setup..."));
    Preview1 = makeAction(this, "Preview1", QStringLiteral("Pre&view"), QKeySequence(Qt::CTRL | Qt::Key_V));
    Exit1 = makeAction(this, "Exit1", QStringLiteral("E&xit"), QKeySequence(Qt::CTRL | Qt::Key_X));

    Cut1 = makeAction(this, "Cut1", QStringLiteral("Cu&t"), QKeySequence(Qt::CTRL | Qt::Key_X));
    Copy1 = makeAction(this, "Copy1", QStringLiteral("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
    Paste1 = makeAction(this, "Paste1", QStringLiteral("&Paste"), QKeySequence(Qt::CTRL | Qt::Key_V));
    Delete1 = makeAction(this, "Delete1", QStringLiteral("De&lete"));
    Selectall1 = makeAction(this, "Selectall1", QStringLiteral("Select &all"), QKeySequence(Qt::CTRL | Qt::Key_A));

    Wordwrap1 = makeAction(this, "Wordwrap1", QStringLiteral("&Word wrap"));
    Wordwrap1->setCheckable(true);
    Wordwrap1->setChecked(true);
    Is1 = makeAction(this, "Is1", QStringLiteral("&Increase Size"));
    Ds1 = makeAction(this, "Ds1", QStringLiteral("&Decrease Size"));

    Cut2 = makeAction(this, "Cut2", QStringLiteral("Cu&t"), QKeySequence(Qt::CTRL | Qt::Key_X));
    Copy2 = makeAction(this, "Copy2", QStringLiteral("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
    Paste2 = makeAction(this, "Paste2", QStringLiteral("&Paste"), QKeySequence(Qt::CTRL | Qt::Key_V));
    Delete2 = makeAction(this, "Delete2", QStringLiteral("De&lete"));

    connectHandler(New1, &QAction::triggered, this, [this] { frame_.New1Click(); });
    connectHandler(Open1, &QAction::triggered, this, [this] { frame_.Open1Click(); });
    connectHandler(Exit1, &QAction::triggered, this, [this] { frame_.Exit1Click(); });
    connectHandler(Close1, &QAction::triggered, this, [this] { Close1Click(); });
    connectHandler(Save1, &QAction::triggered, this, [this] { Save1Click(); });
    connectHandler(Saveas1, &QAction::triggered, this, [this] { Saveas1Click(); });
}

void TDocWindow::createMenus()
{
    File1 = new QMenu(QStringLiteral("&File"), this);
    File1->setObjectName(QStringLiteral("File1"));
    File1->addActions({New1, Open1, Close1});
    File1->addSeparator();
    File1->addActions({Save1, Saveas1});
    File1->addSeparator();
    File1->addActions({Print1, Printersetup1});
    File1->addSeparator();
    File1->addAction(Preview1);
    File1->addSeparator();
    File1->addAction(Exit1);

    Edit1 = new QMenu(QStringLiteral("&Edit"), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->addActions({Cut1, Copy1, Paste1, Delete1});
    Edit1->addSeparator();
    Edit1->addAction(Selectall1);

    Character1 = new QMenu(QStringLiteral("&Text"), this);
    Character1->setObjectName(QStringLiteral("Character1"));
    Character1->addAction(Wordwrap1);
    Character1->addSeparator();
    Character1->addActions({Is1, Ds1});

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addActions({Cut2, Copy2, Paste2, Delete2});
}

QToolButton *TDocWindow::addToolButton(const QString &name, int left, const QString &toolTip, const QIcon &icon)
{
    // Placed by hand: the bar's buttons stand at fixed places, two pixels
    // from its top, with three-pixel gaps between the groups.
    auto *button = new QToolButton(ToolBar1);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(toolTip);
    button->setIcon(icon);
    button->setIconSize(QSize(16, 16));
    button->setGeometry(left, 2, 23, 22);
    return button;
}

void TDocWindow::createToolBar()
{
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setFixedHeight(29);

    SpeedButton1 = addToolButton(QStringLiteral("SpeedButton1"), 0, QStringLiteral("New"), themeIcon(QStringLiteral("document-new"), u'+'));
    SpeedButton2 = addToolButton(QStringLiteral("SpeedButton2"), 23, QStringLiteral("Open"), themeIcon(QStringLiteral("document-open"), u'\u25A1'));
    SpeedButton3 = addToolButton(QStringLiteral("SpeedButton3"), 46, QStringLiteral("Save"), themeIcon(QStringLiteral("document-save"), u'\u2193'));
    SpeedButton6 = addToolButton(QStringLiteral("SpeedButton6"), 72, QStringLiteral("Print"), themeIcon(QStringLiteral("document-print"), u'\u2399'));
    SpeedButton7 = addToolButton(QStringLiteral("SpeedButton7"), 95, QStringLiteral("Printer Setup"), themeIcon(QStringLiteral("document-page-setup"), u'\u2699'));
    Cut3 = addToolButton(QStringLiteral("Cut3"), 121, QStringLiteral("Cut"), themeIcon(QStringLiteral("edit-cut"), u'\u2702'));
    Copy3 = addToolButton(QStringLiteral("Copy3"), 144, QStringLiteral("Copy"), themeIcon(QStringLiteral("edit-copy"), u'\u2750'));
    Paste3 = addToolButton(QStringLiteral("Paste3"), 167, QStringLiteral("Paste"), themeIcon(QStringLiteral("edit-paste"), u'\u2398'));
    Delete3 = addToolButton(QStringLiteral("Delete3"), 190, QStringLiteral("Delets"), themeIcon(QStringLiteral("edit-delete"), u'\u2715'));
    SpeedButton4 = addToolButton(QStringLiteral("SpeedButton4"), 216, QStringLiteral("Increase Size"), themeIcon(QStringLiteral("zoom-in"), u'A'));
    SpeedButton5 = addToolButton(QStringLiteral("SpeedButton5"), 239, QStringLiteral("Decrease Size"), themeIcon(QStringLiteral("zoom-out"), u'a'));
    Col1 = addToolButton(QStringLiteral("Col1"), 265, QStringLiteral("Colours"), themeIcon(QStringLiteral("color-select"), u'\u25D1'));
    SpeedButton8 = addToolButton(QStringLiteral("SpeedButton8"), 291, QStringLiteral("Preview in Browser"), themeIcon(QStringLiteral("internet-web-browser"), u'\u25CE'));

    connectHandler(SpeedButton1, &QToolButton::clicked, this, [this] { frame_.New1Click(); });
    connectHandler(SpeedButton2, &QToolButton::clicked, this, [this] { frame_.Open1Click(); });
    connectHandler(SpeedButton3, &QToolButton::clicked, this, [this] { Save1Click(); });
}

void TDocWindow::createLayout()
{
    Editor1 = new Editor(this);
    Editor1->setObjectName(QStringLiteral("Editor"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    layout->addWidget(Editor1);
    setFocusProxy(Editor1);
}

void TDocWindow::FormCreate()
{
    FileName = QString::fromUtf16(kUntitled);
    Editor1->setBytes(newDocumentSkeleton());
    Editor1->moveCaretToEnd();
}

QList<MenuEntry> TDocWindow::menus() const
{
    return {{File1->menuAction(), 0}, {Edit1->menuAction(), 1}, {Character1->menuAction(), 1}};
}

void TDocWindow::setFileName(const QString &path)
{
    FileName = path;
    setWindowTitle(fileNamePart(path));
}

void TDocWindow::OpenFile(const QString &path)
{
    setFileName(path);
    const LoadResult loaded = loadFileBytes(path);
    if (loaded.status != LoadStatus::Loaded)
        throw UserError(Messages::cannotOpenFile(path));
    Editor1->setBytes(loaded.bytes);
    Editor1->moveCaretToStart();
    Editor1->setModified(false);
}

TDocWindow::SaveOutcome TDocWindow::save()
{
    if (FileName == QString::fromUtf16(kUntitled))
        return saveAs();
    const SaveResult saved = saveFileBytes(FileName, Editor1->bytes());
    switch (saved.status) {
    case SaveStatus::Written:
        break;
    case SaveStatus::CannotCreate:
        throw UserError(Messages::cannotCreateFile(FileName));
    case SaveStatus::WriteFailed:
        throw UserError(Messages::failedToSaveStream());
    }
    Editor1->setModified(false);
    return SaveOutcome::Saved;
}

TDocWindow::SaveOutcome TDocWindow::saveAs()
{
    const std::optional<QString> path = Prompts::instance().askSaveFile(this, FileName, saveDialogMemory_);
    if (!path)
        return SaveOutcome::Cancelled;
    setFileName(*path);
    return save();
}

void TDocWindow::Save1Click()
{
    save();
}

void TDocWindow::Saveas1Click()
{
    saveAs();
}

void TDocWindow::Close1Click()
{
    if (auto *frameWindow = qobject_cast<QMdiSubWindow *>(parentWidget()))
        frameWindow->close();
    else
        close();
}

void TDocWindow::FormCloseQuery(bool &canClose)
{
    canClose = true;
    if (!Editor1->isModified())
        return;
    switch (Prompts::instance().askSaveChanges(this, FileName)) {
    case SaveAnswer::Cancel:
        canClose = false;
        break;
    case SaveAnswer::No:
        break;
    case SaveAnswer::Yes:
        // A save that fails or is cancelled keeps the window and its text.
        SaveOutcome outcome = SaveOutcome::Cancelled;
        canClose = guardedCall([&] { outcome = save(); }) && outcome == SaveOutcome::Saved;
        break;
    }
}

void TDocWindow::closeEvent(QCloseEvent *event)
{
    bool canClose = false;
    if (!guardedCall([&] { FormCloseQuery(canClose); }))
        canClose = false;
    event->setAccepted(canClose);
}
