/*
 * Runs one document window: its actions, menus, toolbar, editor and bars, and the loading and
 * saving of its file. Menu items and toolbar buttons for the same command meet in one click
 * method, and most of these pass the work on to the editor or the frame. The file's side rests on
 * FileName, fileState_ and the identity given to knowFile(): loading and saving set them, and
 * save() consults them before it replaces a file. Failures to load or save are thrown as
 * UserError, and a window with unsaved text closes after a save only if that save went through.
 */
#include "tdocwindow.h"

#include "application.h"
#include "clipboardstate.h"
#include "documentjournal.h"
#include "documenttext.h"
#include "encodingmenus.h"
#include "encodings.h"
#include "editor.h"
#include "findbar.h"
#include "framecommands.h"
#include "gotolinebar.h"
#include "icons.h"
#include "livepreview.h"
#include "messages.h"
#include "preview.h"
#include "printing.h"
#include "markupcommands.h"
#include "markuphelp.h"
#include "problemsbar.h"
#include "spellingmarks.h"
#include "searchcommands.h"
#include "textfile.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// Laying out a file this big takes a while: the pointer says the program works.
constexpr qsizetype kSlowFileSize = qsizetype(4) << 20;

// Shows the wait cursor for as long as the object lives, so that it goes away even when an
// exception leaves the scope. Qt keeps override cursors on a stack, so each one set needs exactly
// one restore; busy_ remembers whether there was one.
class BusyPointer {
public:
    explicit BusyPointer(bool busy) : busy_(busy)
    {
        if (busy_)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyPointer()
    {
        if (busy_)
            QGuiApplication::restoreOverrideCursor();
    }
    // A copy would restore a second time, for a cursor it had not set.
    BusyPointer(const BusyPointer &) = delete;
    BusyPointer &operator=(const BusyPointer &) = delete;

private:
    bool busy_;
};

QAction *makeAction(QObject *owner, const char *name, const QString &caption, const QKeySequence &shortcut = {})
{
    auto *action = new QAction(caption, owner);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(shortcut);
    return action;
}

} // namespace

TDocWindow::TDocWindow(FrameCommands &frame, QWidget *parent)
    : QWidget(parent)
    , frame_(frame)
    , caption_(QStringLiteral("Untitled 1"))
{
    setWindowTitle(caption_);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    // The order matters: the menus take the actions, the layout takes the toolbar, and the timer
    // and the connections need the editor that createLayout() makes. FormCreate() comes last
    // because it fills that editor.
    createActions();
    createMenus();
    createToolBar();
    createLayout();
    createTimer();
    connectCommands();
    FormCreate();
}

// QWidget's destructor would delete the children too, but it runs only after this class's members,
// document_ among them, are gone. The list is asked for again in each round because every delete
// takes a child out of it.
TDocWindow::~TDocWindow()
{
    // The children observe the document, and the bars the editor too: they
    // go first, the last made first, while all they observe is still there.
    while (!children().isEmpty())
        delete children().constLast();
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
    undo_ = makeAction(this, "Undo", QStringLiteral("&Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    redo_ = makeAction(this, "Redo", QStringLiteral("&Redo"), QKeySequence(Qt::CTRL | Qt::Key_Y));

    Wordwrap1 = makeAction(this, "Wordwrap1", QStringLiteral("&Word wrap"));
    // A checkable action flips its own mark when clicked, before its handler runs; the handlers
    // therefore set the mark again from the real state.
    Wordwrap1->setCheckable(true);
    Wordwrap1->setChecked(true);
    Is1 = makeAction(this, "Is1", QStringLiteral("&Increase Size"));
    Ds1 = makeAction(this, "Ds1", QStringLiteral("&Decrease Size"));
    syntaxColours_ = makeAction(this, "SyntaxColours", QStringLiteral("&Syntax colours"));
    syntaxColours_->setCheckable(true);
    syntaxColours_->setChecked(true);
    lineNumbers_ = makeAction(this, "LineNumbers", QStringLiteral("&Line numbers"));
    lineNumbers_->setCheckable(true);
    lineNumbers_->setChecked(true);
    livePreview_ = makeAction(this, "LivePreview", QStringLiteral("Live &preview"), QKeySequence(Qt::Key_F12));
    livePreview_->setCheckable(true);

    // The pop-up menu has actions of its own for the editing commands; connectCommands() ties each
    // to the handler of its twin in the Edit menu.
    Cut2 = makeAction(this, "Cut2", QStringLiteral("Cu&t"), QKeySequence(Qt::CTRL | Qt::Key_X));
    Copy2 = makeAction(this, "Copy2", QStringLiteral("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
    Paste2 = makeAction(this, "Paste2", QStringLiteral("&Paste"), QKeySequence(Qt::CTRL | Qt::Key_V));
    Delete2 = makeAction(this, "Delete2", QStringLiteral("De&lete"));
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
    Edit1->addSeparator();
    Edit1->addActions({undo_, redo_});

    Character1 = new QMenu(QStringLiteral("&Text"), this);
    Character1->setObjectName(QStringLiteral("Character1"));
    Character1->addAction(Wordwrap1);
    Character1->addSeparator();
    Character1->addActions({Is1, Ds1});
    Character1->addSeparator();
    Character1->addActions({syntaxColours_, lineNumbers_, livePreview_});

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
    // A click must not take the focus from the editor, whose caret and selection the commands work
    // on.
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(toolTip);
    button->setIcon(icon);
    button->setIconSize(QSize(16, 16));
    // With a width of 23, Save at 46 ends at 69, and Print opens the next group at 72, three
    // pixels on.
    button->setGeometry(left, 2, 23, 22);
    return button;
}

void TDocWindow::createToolBar()
{
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    // Buttons placed by hand do not count in the toolbar's own size, so the height is fixed: 2
    // pixels above and 22 of button leave 5 below.
    ToolBar1->setFixedHeight(29);

    // Each row names the member that receives the button, so a new button takes a row here, its
    // place in pixels included, and a handler in connectCommands().
    const struct {
        QToolButton *TDocWindow::*button;
        const char *name;
        int left;
        const char *toolTip;
        const char *icon;
    } buttons[] = {
        {&TDocWindow::SpeedButton1, "SpeedButton1", 0, "New", "document-new"},
        {&TDocWindow::SpeedButton2, "SpeedButton2", 23, "Open", "document-open"},
        {&TDocWindow::SpeedButton3, "SpeedButton3", 46, "Save", "document-save"},
        {&TDocWindow::SpeedButton6, "SpeedButton6", 72, "Print", "document-print"},
        {&TDocWindow::SpeedButton7, "SpeedButton7", 95, "Printer Setup", "document-page-setup"},
        {&TDocWindow::Cut3, "Cut3", 121, "Cut", "edit-cut"},
        {&TDocWindow::Copy3, "Copy3", 144, "Copy", "edit-copy"},
        {&TDocWindow::Paste3, "Paste3", 167, "Paste", "edit-paste"},
        {&TDocWindow::Delete3, "Delete3", 190, "Delets", "edit-delete"},
        {&TDocWindow::SpeedButton4, "SpeedButton4", 216, "Increase Size", "zoom-in"},
        {&TDocWindow::SpeedButton5, "SpeedButton5", 239, "Decrease Size", "zoom-out"},
        {&TDocWindow::Col1, "Col1", 265, "Colours", "color-select"},
        {&TDocWindow::SpeedButton8, "SpeedButton8", 291, "Preview in Browser", "internet-web-browser"},
    };
    for (const auto &button : buttons) {
        this->*button.button = addToolButton(QString::fromLatin1(button.name), button.left,
                                             QString::fromLatin1(button.toolTip),
                                             themeIcon(QString::fromLatin1(button.icon)));
    }
}

void TDocWindow::createLayout()
{
    Editor1 = new Editor(document_, this);
    Editor1->setObjectName(QStringLiteral("Editor"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    diskChangeBar_ = new DiskChangeBar(this);
    layout->addWidget(ToolBar1);
    // Under the toolbar, so that a change on disk never moves the buttons.
    layout->addWidget(diskChangeBar_);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("PreviewSplitter"));
    splitter_->setChildrenCollapsible(false);
    // The splitter becomes the editor's parent here. As the destructor deletes the last made
    // first, the bars and helpers made below go before the splitter, and the editor goes with the
    // splitter.
    splitter_->addWidget(Editor1);
    // The stretch factor gives the splitter the height that the toolbar and the bars leave over.
    layout->addWidget(splitter_, 1);
    search_ = new SearchCommands(*Editor1, document_, frame_.searchTerms(), this);
    markup_ = new MarkupCommands(*Editor1, document_, this);
    encodingMenus_ = new EncodingMenus(*this, Editor1);
    // EncodingMenus needs the editor, so its submenu joins the Text menu only now, after the
    // entries from createMenus().
    Character1->addMenu(encodingMenus_->encodingMenu());
    layout->addWidget(search_->findBar());
    layout->addWidget(search_->goToLineBar());
    layout->addWidget(markup_->problemsBar());
    // FileName is read at each call, so a rename is followed without setting the source again. An
    // untitled window gives an empty folder.
    markup_->problemsBar()->setFolderSource([this] {
        return FileName == QString::fromUtf16(kUntitled) ? QString() : QFileInfo(FileName).absolutePath();
    });
    setFocusProxy(Editor1);
    preview_ = new LivePreview(document_, *Editor1, *splitter_, [this] {
        return FileName == QString::fromUtf16(kUntitled) ? QString() : QFileInfo(FileName).absoluteFilePath();
    }, this);
    journal_ = new DocumentJournal(document_, this);
    fileWatch_ = new FileWatch(this);
    connect(fileWatch_, &FileWatch::changedOnDisk, this, &TDocWindow::fileChangedOnDisk);
    // An encoding the user chose stays; else the file's bytes say again.
    connectHandler(diskChangeBar_, &DiskChangeBar::reloadClicked, this, [this] {
        loadFile(FileName, Editor1->encodingSource() == EncodingSource::Chosen ? Editor1->fileEncoding() : QByteArray());
    });
    // Keeping the text only hides the bar. No new identity is recorded, so save() still asks as
    // long as the watch reports a change.
    connect(diskChangeBar_, &DiskChangeBar::keepClicked, diskChangeBar_, &QWidget::hide);
}

void TDocWindow::createTimer()
{
    // Armed by whatever can change the toolbar's state and fired once, so an
    // idle window never wakes the program.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(10);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, [this] { guardedCall([this] { Timer1Timer(); }); });
    connect(&ClipboardState::instance(), &ClipboardState::changed, this, &TDocWindow::armTimer);
    connect(Editor1, &Editor::selectionChanged, this, &TDocWindow::armTimer);
    // The first round brings the buttons, which start out enabled, to the state of the new window.
    armTimer();
}

void TDocWindow::connectCommands()
{
    using Handler = std::function<void()>;
    // The handler is copied into each connection, so one lambda can serve a main menu item and its
    // twin in the pop-up menu.
    const auto onTrigger = [this](std::initializer_list<QAction *> items, const Handler &handler) {
        for (QAction *item : items)
            connectHandler(item, &QAction::triggered, this, handler);
    };
    const auto onClick = [this](QToolButton *button, const Handler &handler) {
        connectHandler(button, &QToolButton::clicked, this, handler);
    };

    onTrigger({New1}, [this] { frame_.New1Click(); });
    onClick(SpeedButton1, [this] { frame_.New1Click(); });
    onTrigger({Open1}, [this] { frame_.Open1Click(); });
    onClick(SpeedButton2, [this] { frame_.Open1Click(); });
    onTrigger({Exit1}, [this] { frame_.Exit1Click(); });
    onTrigger({Close1}, [this] { Close1Click(); });
    onTrigger({Save1}, [this] { Save1Click(); });
    onClick(SpeedButton3, [this] { Save1Click(); });
    onTrigger({Saveas1}, [this] { Saveas1Click(); });
    onTrigger({Print1}, [this] { Print1Click(); });
    onClick(SpeedButton6, [this] { Print1Click(); });
    onTrigger({Printersetup1}, [this] { Printersetup1Click(); });
    onClick(SpeedButton7, [this] { Printersetup1Click(); });
    onTrigger({Preview1}, [this] { SpeedButton8Click(); });
    onClick(SpeedButton8, [this] { SpeedButton8Click(); });

    onTrigger({Cut1, Cut2}, [this] { Cut1Click(); });
    onClick(Cut3, [this] { Cut1Click(); });
    onTrigger({Copy1, Copy2}, [this] { Copy1Click(); });
    onClick(Copy3, [this] { Copy1Click(); });
    onTrigger({Paste1, Paste2}, [this] { Paste1Click(); });
    onClick(Paste3, [this] { Paste1Click(); });
    onTrigger({Delete1, Delete2}, [this] { Delete1Click(); });
    onClick(Delete3, [this] { Delete1Click(); });
    onTrigger({Selectall1}, [this] { Selectall1Click(); });
    onTrigger({undo_}, [this] { undoClick(); });
    onTrigger({redo_}, [this] { redoClick(); });

    onTrigger({Wordwrap1}, [this] { Wordwrap1Click(); });
    onTrigger({syntaxColours_}, [this] { syntaxColoursClick(); });
    onTrigger({lineNumbers_}, [this] { lineNumbersClick(); });
    onTrigger({livePreview_}, [this] { livePreviewClick(); });
    onTrigger({Is1}, [this] { Is1Click(); });
    onClick(SpeedButton4, [this] { Is1Click(); });
    onTrigger({Ds1}, [this] { Ds1Click(); });
    onClick(SpeedButton5, [this] { Ds1Click(); });
    onClick(Col1, [this] { Col1Click(); });

    // Both menus bring the items up to date just before showing, whichever of them opens.
    connectHandler(Edit1, &QMenu::aboutToShow, this, [this] { Edit1Click(); });
    connectHandler(PopupMenu1, &QMenu::aboutToShow, this, [this] { Edit1Click(); });
    connect(Editor1, &Editor::contextMenuRequested, this, &TDocWindow::showContextMenu);
    connect(Editor1, &Editor::modificationChanged, this, &TDocWindow::updateCaption);
}

void TDocWindow::FormCreate()
{
    // This name is the marker the file methods compare with: while FileName equals it, there is no
    // file to watch or load again, and save() turns to saveAs().
    FileName = QString::fromUtf16(kUntitled);
    Editor1->setBytes(newDocumentSkeleton());
    Editor1->moveCaretToEnd();
}

QList<MenuEntry> TDocWindow::menus() const
{
    return {{File1->menuAction(), 0},
            {Edit1->menuAction(), 1},
            {Character1->menuAction(), 1},
            {search_->menu()->menuAction(), 1},
            {markup_->menu()->menuAction(), 1}};
}

// Changes the name and what is shown or resolved by it, but neither fileState_ nor the known
// identity; those are the callers' to set afterwards.
void TDocWindow::setFileName(const QString &path)
{
    FileName = path;
    caption_ = fileNamePart(path);
    markup_->help()->setFilePath(path);
    preview_->documentRenamed();
    updateCaption();
}

void TDocWindow::updateCaption()
{
    // The star goes on the title alone; caption_ stays the bare name, so the star can go again
    // after a save.
    setWindowTitle(Editor1->isModified() ? caption_ + u'*' : caption_);
}

void TDocWindow::OpenFile(const QString &path)
{
    // The name comes first, so when loadFile() throws, the window already carries it and
    // fileState_ tells what a save under that name has to mind.
    setFileName(path);
    loadFile(path, {});
}

// An empty encoding leaves the choice to the editor. A failure throws before the editor is
// touched, so the text shown until then stays.
void TDocWindow::loadFile(const QString &path, QByteArrayView encoding)
{
    LoadResult loaded = loadFileBytes(path);
    if (loaded.status != LoadStatus::Loaded) {
        // Saving this window's text must not silently replace a page it never
        // showed. What is not a regular file no save replaces anyway.
        if (loaded.status != LoadStatus::NotRegularFile && QFileInfo(path).isFile())
            fileState_ = FileState::Refused;
        else
            fileState_ = namesUnreachableFile(path) ? FileState::NameUnreachable : FileState::Read;
        // The state is set above because both throws leave the method. A regular file over the
        // size limit becomes Refused, so a later save asks before replacing it. Where no regular
        // file stands the state is Read, unless the name cannot reach its file; then save() goes
        // to saveAs().
        if (loaded.status == LoadStatus::TooLarge)
            throw UserError(Messages::fileTooLarge(path, loaded.sizeLimit));
        throw UserError(Messages::cannotOpenFile(path), Messages::errorReason(loaded.error));
    }
    {
        // The limit is 4 << 20 = 4194304 bytes, and a file of exactly that size still loads
        // without the wait cursor. The block around this ends the cursor as soon as the bytes are
        // set.
        const BusyPointer busy(loaded.bytes.size() > kSlowFileSize);
        // Moved in: the editor keeps these very bytes, without a copy.
        Editor1->setBytes(std::move(loaded.bytes), encoding);
    }
    Editor1->moveCaretToStart();
    Editor1->setModified(false);
    fileState_ = FileState::Read;
    // Reached only after a successful load; after a throw the journal and the watch keep what they
    // knew.
    knowFile(fileIdentity(path));
}

void TDocWindow::reopenWithEncoding(const QByteArray &encoding)
{
    if (FileName == QString::fromUtf16(kUntitled))
        return;
    // The question comes before loading because loading replaces the text, unsaved edits included.
    if (Editor1->isModified() && !Prompts::instance().askReopenDiscarding(this, FileName))
        return;
    guardedCall([&] { loadFile(FileName, encoding); });
}

void TDocWindow::saveWithEncoding(const QByteArray &encoding, bool bom)
{
    // Encoding comes before any change to the editor, so that saying no to the references leaves
    // the text as it was.
    const EncodedText encoded = encodeText(Editor1->text(), encoding, bom, Editor1->lineBreaks());
    if (encoded.references > 0
        && !Prompts::instance().askWriteReferences(this, encoded.references, displayName(encoding)))
        return;
    // The text goes over into the new encoding, then is saved the usual way;
    // the caret stays about where it was.
    const qsizetype caret = Editor1->selectionStart();
    Editor1->setBytes(encoded.bytes, encoding);
    Editor1->select(caret, 0);
    // Marked before the save: should that fail or be cancelled, the converted text still counts as
    // unsaved.
    Editor1->setModified(true);
    guardedCall([&] { save(); });
}

void TDocWindow::nameNewFile(const QString &path)
{
    setFileName(path);
    fileState_ = FileState::Read;
    // No file has been loaded or saved under this name, so an empty identity is recorded.
    knowFile({});
}

void TDocWindow::recover(OrphanJournal &&orphan)
{
    // A copy, because the orphan is given away in two steps below: its bytes to the editor, then
    // the rest to the journal.
    const JournalInfo info = orphan.info;
    if (!info.path.isEmpty())
        setFileName(info.path);
    Editor1->setBytes(std::move(orphan.fileBytes), info.fileEncoding);
    Editor1->setModified(true);
    // This is the identity the journal noted, not that of the file now on disk. The difference
    // between the two is what lets the watch report below that the file has changed since.
    knowFile(info.file);
    journal_->adopt(std::move(orphan));
    // Nothing is merged: the user sees the file moved on and decides.
    if (fileWatch_->changedSinceKnown())
        fileChangedOnDisk(fileIdentity(FileName).exists() ? FileWatch::Change::Changed : FileWatch::Change::Gone);
}

// Gives the journal and the watch the same name and identity, with an empty name while the window
// is untitled. The bar goes because what it said concerned the identity known before.
void TDocWindow::knowFile(const FileIdentity &file)
{
    const bool named = FileName != QString::fromUtf16(kUntitled);
    journal_->setFile(named ? FileName : QString(), file);
    fileWatch_->watch(named ? FileName : QString(), file);
    diskChangeBar_->hide();
}

void TDocWindow::fileChangedOnDisk(FileWatch::Change change)
{
    diskChangeBar_->showChange(change, FileName);
}

// An empty string means that save() goes ahead without asking.
QString TDocWindow::saveOverQuestion() const
{
    // Tested before the watch is asked, because loadFile() threw before it reached knowFile(), so
    // the watch was not told of this file. If the refused file has gone since, there is nothing
    // left to replace and no question to put.
    if (fileState_ == FileState::Refused)
        return QFileInfo::exists(FileName) ? Messages::replaceNotOpened(FileName) : QString();
    const std::optional<FileWatch::Change> change = fileWatch_->changeSinceKnown();
    if (!change)
        return {};
    switch (*change) {
    case FileWatch::Change::Gone:
        return Messages::saveOverGone(FileName);
    case FileWatch::Change::BecameLink:
        return Messages::saveOverLink(FileName, QFileInfo(FileName).symLinkTarget());
    case FileWatch::Change::Changed:
        break;
    }
    return Messages::saveOverChanged(FileName);
}

// Returns Saved or Cancelled, or throws when writing fails. The modified mark is cleared only once
// the file is written, so closing the window after any other end asks again.
TDocWindow::SaveOutcome TDocWindow::save()
{
    // A name that cannot reach its file would write a second file beside it.
    if (FileName == QString::fromUtf16(kUntitled) || fileState_ == FileState::NameUnreachable)
        return saveAs();
    if (const QString question = saveOverQuestion();
        !question.isEmpty() && Prompts::instance().askSaveAnyway(this, FileName, question) == SaveAnyway::No)
        return SaveOutcome::Cancelled;
    // Comes before fileContent() is read, so that whatever it still does to the text is in the
    // bytes written.
    search_->findBar()->finishReplacingAll();
    const SaveResult saved = saveFile(FileName, Editor1->fileContent());
    // The save's own put-back after a failure is no other program's change.
    if (saved.file.exists())
        fileWatch_->setKnown(saved.file);
    // Both failures throw past the lines below, so the text stays modified and fileState_ keeps
    // its value.
    switch (saved.status) {
    case SaveStatus::Written:
        break;
    case SaveStatus::CannotCreate:
        throw UserError(Messages::cannotCreateFile(FileName), Messages::errorReason(saved.error));
    case SaveStatus::WriteFailed:
        throw UserError(Messages::failedToSaveStream(), Messages::errorReason(saved.error));
    }
    // Known before the watch hears of it, so the program's own save shows no bar.
    fileState_ = FileState::Read;
    knowFile(fileIdentity(FileName));
    Editor1->setModified(false);
    return SaveOutcome::Saved;
}

TDocWindow::SaveOutcome TDocWindow::saveAs()
{
    const std::optional<QString> path = Prompts::instance().askSaveFile(this, FileName, saveDialogMemory_);
    if (!path)
        return SaveOutcome::Cancelled;
    // The new name stays with the window even if the save below fails or is cancelled.
    setFileName(*path);
    // The user chose this file to be replaced.
    fileState_ = FileState::Read;
    // Recording the chosen file as it is now leaves save() no earlier change to ask about. The
    // state set to Read above matters too: with NameUnreachable left in place, save() would call
    // this method again.
    knowFile(fileIdentity(*path));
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
    // In an MDI area the surrounding QMdiSubWindow is the one to close. It closes this widget in
    // turn, so closeEvent() asks about unsaved text either way.
    if (auto *frameWindow = qobject_cast<QMdiSubWindow *>(parentWidget()))
        frameWindow->close();
    else
        close();
}

// The answer comes back through canClose; an unmodified text may go without a question.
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
        // Both tests are needed: guardedCall() tells whether the save got through without
        // throwing, and outcome whether the user backed out at a question or in the file dialog.
        canClose = guardedCall([&] { outcome = save(); }) && outcome == SaveOutcome::Saved;
        break;
    }
}

// A running timer is not started again, so a burst of selection changes, as when dragging, leads
// to an update about 10 ms after the first of them instead of waiting for the last.
void TDocWindow::armTimer()
{
    if (!Timer1->isActive())
        Timer1->start();
}

void TDocWindow::showContextMenu(const QPoint &globalPos, MenuRequest request)
{
    // For a request from the keyboard the pointer may be anywhere, so the caret's position is
    // taken. With the mouse there may be no text under the pointer; addMenuItems() then just
    // removes the items of the last showing.
    const std::optional<qsizetype> position =
        request == MenuRequest::Key ? std::optional<qsizetype>(document_.caret()) : Editor1->positionUnder(globalPos);
    markup_->spelling()->addMenuItems(*PopupMenu1, position);
    // Showing the menu emits aboutToShow, which runs Edit1Click() to enable or disable its items.
    PopupMenu1->popup(globalPos);
}

void TDocWindow::Edit1Click()
{
    const bool pasteable = ClipboardState::instance().hasText();
    Paste1->setEnabled(pasteable);
    Paste2->setEnabled(Paste1->isEnabled());
    const bool hasSelection = Editor1->hasSelection();
    for (QAction *item : {Cut1, Cut2, Copy1, Copy2, Delete1})
        item->setEnabled(hasSelection);
    undo_->setEnabled(Editor1->canUndo());
    redo_->setEnabled(Editor1->canRedo());
}

// The toolbar's counterpart of Edit1Click(): its buttons are in view all the time, so they follow
// the timer and not the opening of a menu.
void TDocWindow::Timer1Timer()
{
    Paste3->setEnabled(ClipboardState::instance().hasText());
    const bool hasSelection = Editor1->hasSelection();
    for (QToolButton *button : {Cut3, Copy3, Delete3})
        button->setEnabled(hasSelection);
}

void TDocWindow::Cut1Click()
{
    Editor1->cut();
}

void TDocWindow::Copy1Click()
{
    Editor1->copy();
}

void TDocWindow::Paste1Click()
{
    Editor1->paste();
}

void TDocWindow::Delete1Click()
{
    Editor1->deleteSelection();
}

void TDocWindow::Selectall1Click()
{
    Editor1->selectAll();
}

void TDocWindow::undoClick()
{
    Editor1->undo();
}

void TDocWindow::redoClick()
{
    Editor1->redo();
}

void TDocWindow::syntaxColoursClick()
{
    // The editor holds the setting and the item's mark is read back from it, which overrides the
    // flip that the click itself made. Calling setChecked() does not emit triggered, so the
    // handler does not run again.
    Editor1->setSyntaxColours(!Editor1->syntaxColours());
    syntaxColours_->setChecked(Editor1->syntaxColours());
}

void TDocWindow::lineNumbersClick()
{
    Editor1->setLineNumbers(!Editor1->lineNumbers());
    lineNumbers_->setChecked(Editor1->lineNumbers());
}

void TDocWindow::livePreviewClick()
{
    // Checked only once the pane is there: a plugin that fails to load
    // leaves the item as it was.
    livePreview_->setChecked(preview_->isOpen());
    // Should this throw, the line above has already put the mark back to the pane's state, undoing
    // the flip of the click.
    preview_->setOpen(!preview_->isOpen());
    livePreview_->setChecked(preview_->isOpen());
}

void TDocWindow::Wordwrap1Click()
{
    setWordWrap(Editor1->wordWrap() == Wrap::On ? Wrap::Off : Wrap::On);
}

// The mark is set here and not in the click handler, so it also follows when the wrapping is set
// by another caller.
void TDocWindow::setWordWrap(Wrap wrap)
{
    Editor1->setWordWrap(wrap);
    Wordwrap1->setChecked(Editor1->wordWrap() == Wrap::On);
}

void TDocWindow::Is1Click()
{
    setFontSize(fontSize_ + 2);
}

void TDocWindow::Ds1Click()
{
    setFontSize(fontSize_ - 2);
}

// The size is kept in this window, and the two commands step it by 2 points: from 10, one goes to
// 12 and the other to 8.
void TDocWindow::setFontSize(int points)
{
    fontSize_ = points;
    Editor1->setPointSize(fontSize_);
}

void TDocWindow::Print1Click()
{
    printDocument(this, FileName, Editor1->text(), Editor1->textFont());
}

void TDocWindow::Printersetup1Click()
{
    setUpPrinter(this);
}

void TDocWindow::Col1Click()
{
    frame_.showColourMixer();
}

void TDocWindow::SpeedButton8Click()
{
    // The bytes come from the editor, so the browser shows unsaved edits too. An untitled window
    // passes an empty name in place of the marker.
    const bool named = FileName != QString::fromUtf16(kUntitled);
    previewInBrowser(Editor1->bytes(), named ? FileName : QString(), window());
}

void TDocWindow::PasteColourCode(const QString &code)
{
    // The code goes by way of the clipboard, so it takes the place of what the user had copied
    // there.
    ClipboardState::replaceText(code);
    Editor1->paste();
}

void TDocWindow::changeEvent(QEvent *event)
{
    // The window may have been inactive for a while, so the buttons are checked again when its
    // activation changes.
    if (event->type() == QEvent::ActivationChange)
        armTimer();
    QWidget::changeEvent(event);
}

void TDocWindow::closeEvent(QCloseEvent *event)
{
    bool canClose = false;
    // FormCloseQuery() begins by setting canClose to true, so a throw after that has to put it
    // back to false; otherwise the window would close with its question unanswered.
    if (!guardedCall([&] { FormCloseQuery(canClose); }))
        canClose = false;
    event->setAccepted(canClose);
}
