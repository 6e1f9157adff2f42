#include "tmainframe.h"

#include "application.h"
#include "clipboardstate.h"
#include "documentstatus.h"
#include "editor.h"
#include "encodingmenus.h"
#include "markupcommands.h"
#include "menumerge.h"
#include "messages.h"
#include "prompts.h"
#include "sessionstart.h"
#include "shortcutrouter.h"
#include "sitemenu.h"
#include "spelling.h"
#include "taboutbox.h"
#include "tcolour.h"
#include "tdocwindow.h"
#include "textfile.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStyle>

namespace {

// How long the note that a language has no dictionary stays, in ms.
constexpr int kSpellingNoteTime = 15000;

const QString &frameCaption()
{
    static const QString caption = QStringLiteral("Orvane HTML ");
    return caption;
}

} // namespace

TMainFrame::TMainFrame(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(caption());
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    createActions();
    createMenus();
    createMdiKeys();

    MdiArea = new QMdiArea(this);
    MdiArea->setObjectName(QStringLiteral("MdiArea"));
    setCentralWidget(MdiArea);
    status_ = new DocumentStatus(this);
    setStatusBar(status_);
    connect(&SpellingDictionaries::shared(), &SpellingDictionaries::noted, status_,
            [this](const QString &note) { status_->showMessage(note, kSpellingNoteTime); });
    connect(MdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *window) {
        // Another window of the program taking the focus deactivates the
        // document without the user leaving it: keep it until it is gone.
        if (window || !MdiArea->subWindowList().contains(activeSubWindow_.data()))
            activeSubWindow_ = window ? window : MdiArea->currentSubWindow();
        mergeDocumentMenus();
        updateCaption();
        followActiveDocument();
    });

    setAcceptDrops(true);
    // Owned by the frame; it routes the keys for as long as the frame lives.
    new ShortcutRouter([this](QWidget *focus) { return keyScene(focus); }, this);

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        resize(screen->availableSize() * 3 / 4);
}

TMainFrame::~TMainFrame()
{
    // The document windows die after this part of the frame: their signals
    // must not reach it any more. A closed one still waiting for its deletion
    // is out of the window list but not yet gone.
    for (QMdiSubWindow *window : MdiArea->findChildren<QMdiSubWindow *>())
        window->disconnect(this);
    MdiArea->disconnect(this);
}

void TMainFrame::createActions()
{
    New1 = new QAction(QStringLiteral("&New"), this);
    New1->setObjectName(QStringLiteral("New1"));
    Open1 = new QAction(QStringLiteral("&Open..."), this);
    Open1->setObjectName(QStringLiteral("Open1"));
    Exit1 = new QAction(QStringLiteral("E&xit"), this);
    Exit1->setObjectName(QStringLiteral("Exit1"));
    Tile1 = new QAction(QStringLiteral("&Tile"), this);
    Tile1->setObjectName(QStringLiteral("Tile1"));
    Cascade1 = new QAction(QStringLiteral("&Cascade"), this);
    Cascade1->setObjectName(QStringLiteral("Cascade1"));
    Arrangeicons1 = new QAction(QStringLiteral("&Arrange icons"), this);
    Arrangeicons1->setObjectName(QStringLiteral("Arrangeicons1"));
    About1 = new QAction(QStringLiteral("&About"), this);
    About1->setObjectName(QStringLiteral("About1"));

    connectHandler(New1, &QAction::triggered, this, [this] { New1Click(); });
    connectHandler(Open1, &QAction::triggered, this, [this] { Open1Click(); });
    connectHandler(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });
    connectHandler(Tile1, &QAction::triggered, this, [this] { Tile1Click(); });
    connectHandler(Cascade1, &QAction::triggered, this, [this] { Cascade1Click(); });
    connectHandler(Arrangeicons1, &QAction::triggered, this, [this] { Arrangeicons1Click(); });
    connectHandler(About1, &QAction::triggered, this, [this] { About1Click(); });
}

void TMainFrame::createMenus()
{
    File1 = new QMenu(QStringLiteral("&File"), this);
    File1->setObjectName(QStringLiteral("File1"));
    File1->addActions({New1, Open1});
    File1->addSeparator();
    File1->addAction(Exit1);

    Window1 = new QMenu(QStringLiteral("&Window"), this);
    Window1->setObjectName(QStringLiteral("Window1"));
    Window1->addActions({Tile1, Cascade1, Arrangeicons1});
    connect(Window1, &QMenu::aboutToShow, this, &TMainFrame::updateWindowList);

    site_ = new SiteMenu(this, [this](const QString &path) { showFile(path); });
    site_->setDocuments(&siteDocuments_);

    mergeDocumentMenus();
}

void TMainFrame::createMdiKeys()
{
    // The standard keys of document windows, offered before any menu; a menu
    // that is never shown carries them so that the router finds them first.
    mdiKeys_ = new QMenu(this);
    auto *closeDoc = mdiKeys_->addAction(QStringLiteral("Close"));
    closeDoc->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    auto *nextDoc = mdiKeys_->addAction(QStringLiteral("Next"));
    nextDoc->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F6));
    connectHandler(closeDoc, &QAction::triggered, this, [this] {
        // With no document open there is nothing to close and the key does nothing.
        if (activeSubWindow_)
            activeSubWindow_->close();
    });
    connectHandler(nextDoc, &QAction::triggered, this, [this] { MdiArea->activateNextSubWindow(); });
}

KeyScene TMainFrame::keyScene(QWidget *focus) const
{
    KeyScene scene;
    scene.frameEnabled = frameEnabled_;
    TDocWindow *doc = activeDocWindow();
    if (focus->window() == this) {
        scene.origin = doc && doc->editor()->isAncestorOf(focus) ? KeyOrigin::Editor : KeyOrigin::FrameWindow;
        // The find bar's and the go-to-line prompt's fields.
        if (qobject_cast<QLineEdit *>(focus))
            scene.focusKeeps = textFieldKeys();
    }
    if (doc) {
        scene.documentKeys = routeMenuOf(mdiKeys_);
        scene.contextMenu = routeMenuOf(doc->contextMenu());
    }
    for (QAction *action : menuBar()->actions()) {
        if (action->menu())
            scene.menuBar.push_back(routeMenuOf(action->menu()));
    }
    return scene;
}

void TMainFrame::mergeDocumentMenus()
{
    const QList<MenuEntry> frameMenus = {
        {File1->menuAction(), 0}, {site_->menu()->menuAction(), 5}, {Window1->menuAction(), 9}, {About1, 9}};
    const TDocWindow *doc = activeDocWindow();
    const QList<QAction *> bar = mergeMenus(frameMenus, doc ? doc->menus() : QList<MenuEntry>{});
    QMenuBar *menuBar = this->menuBar();
    if (menuBar->actions() == bar)
        return;
    for (QAction *action : menuBar->actions())
        menuBar->removeAction(action);
    menuBar->addActions(bar);
}

// Rebuilds the numbered entries each time the menu is about to open, so they need no upkeep as
// windows come, go or change their names.
void TMainFrame::updateWindowList()
{
    // Deleting an action also takes it out of the menu, so the old separator and entries vanish
    // together.
    qDeleteAll(windowListActions_);
    windowListActions_.clear();
    const QList<QMdiSubWindow *> windows = MdiArea->subWindowList();
    if (windows.isEmpty())
        return;
    windowListActions_.append(Window1->addSeparator());
    for (int i = 0; i < windows.size(); ++i) {
        QMdiSubWindow *window = windows[i];
        // A name's own "&" is no access key.
        QString name = window->windowTitle();
        // "R&D.html" becomes "R&&D.html", which the menu shows with a single "&". As the second
        // window its entry reads "&2 R&&D.html", with 2 as the access key.
        name.replace(u'&', QLatin1String("&&"));
        auto *entry = Window1->addAction(QStringLiteral("&%1 %2").arg(QString::number(i + 1), name));
        entry->setCheckable(true);
        entry->setChecked(window == activeSubWindow_);
        // Entries stay until the menu is next opened, and their window may be gone by then; the
        // QPointer turns null in that case.
        connectHandler(entry, &QAction::triggered, this, [this, target = QPointer<QMdiSubWindow>(window)] {
            if (target)
                MdiArea->setActiveSubWindow(target);
        });
        windowListActions_.append(entry);
    }
}

TDocWindow *TMainFrame::createDocWindow()
{
    auto *doc = new TDocWindow(*this);
    QMdiSubWindow *window = MdiArea->addSubWindow(doc);
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &QObject::destroyed, this, [this] {
        if (!activeSubWindow_)
            activeSubWindow_ = MdiArea->currentSubWindow();
        mergeDocumentMenus();
        updateCaption();
        followActiveDocument();
        // Once the window is out of the area's list.
        QMetaObject::invokeMethod(this, &TMainFrame::tellSiteOfDocuments, Qt::QueuedConnection);
    });
    connect(window, &QMdiSubWindow::windowStateChanged, this, &TMainFrame::updateCaption);
    connect(window, &QWidget::windowTitleChanged, this, &TMainFrame::updateCaption);
    // The caption changes with the file's name and its "*".
    connect(window, &QWidget::windowTitleChanged, this, &TMainFrame::tellSiteOfDocuments);
    window->showMaximized();
    MdiArea->setActiveSubWindow(window);
    doc->setFocus();
    return doc;
}

void TMainFrame::tellSiteOfDocuments()
{
    QHash<QString, bool> files;
    for (const TDocWindow *doc : docWindows())
        files.insert(doc->fileName(), doc->editor()->isModified());
    site_->documentsOpen(files);
}

void TMainFrame::setFrameEnabled(bool enabled)
{
    frameEnabled_ = enabled;
    menuBar()->setEnabled(enabled);
    MdiArea->setEnabled(enabled);
    // Disabling took the focus out of the document the user was in; without
    // it back, the frame's next activation would focus the first window.
    if (enabled && activeSubWindow_) {
        MdiArea->setActiveSubWindow(activeSubWindow_);
        activeSubWindow_->widget()->setFocus();
    }
}

void TMainFrame::followActiveDocument()
{
    const TDocWindow *doc = activeDocWindow();
    if (doc) {
        status_->follow(doc->editor(), doc->encodingMenus()->encodingMenu(), doc->encodingMenus()->lineBreaksMenu());
        status_->followProblems(doc->markupCommands()->problemsBar());
    } else {
        status_->follow(nullptr);
        status_->followProblems(nullptr);
    }
}

// Null when no subwindow is active or when the active one holds something other than a document;
// callers must check.
TDocWindow *TMainFrame::activeDocWindow() const
{
    return activeSubWindow_ ? qobject_cast<TDocWindow *>(activeSubWindow_->widget()) : nullptr;
}

QList<TDocWindow *> TMainFrame::docWindows() const
{
    QList<TDocWindow *> docs;
    for (QMdiSubWindow *window : MdiArea->subWindowList()) {
        if (auto *doc = qobject_cast<TDocWindow *>(window->widget()))
            docs.append(doc);
    }
    return docs;
}

void TMainFrame::New1Click()
{
    createDocWindow();
}

void TMainFrame::Open1Click()
{
    const std::optional<QString> path = Prompts::instance().askOpenFile(this, openDialogMemory_);
    if (!path)
        return;
    createDocWindow()->OpenFile(*path);
    site_->filesOpened({*path});
}

void TMainFrame::openFiles(const QStringList &paths)
{
    // Into the recent list at once: a thousand files named on the command
    // line write the settings file once.
    QStringList opened;
    for (const QString &path : paths) {
        guardedCall([this, &path, &opened] {
            TDocWindow *doc = createDocWindow();
            // A dangling link is something that exists: opening it fails; so
            // does a file whose name is not valid UTF-8, which the decoded
            // name cannot reach: neither is shown as a new, empty page.
            const QFileInfo file(path);
            if (file.exists() || file.isSymLink() || namesUnreachableFile(path)) {
                doc->OpenFile(path);
                opened.append(path);
            } else {
                doc->nameNewFile(path);
            }
        });
    }
    site_->filesOpened(opened);
}

void TMainFrame::showFile(const QString &path)
{
    for (TDocWindow *doc : docWindows()) {
        if (doc->fileName() == path) {
            auto *window = qobject_cast<QMdiSubWindow *>(doc->parentWidget());
            if (window->isMinimized())
                window->showNormal();
            MdiArea->setActiveSubWindow(window);
            doc->setFocus();
            return;
        }
    }
    openFiles({path});
}

namespace {

// The local files a drag carries; empty unless it carries only local files.
QStringList droppedFiles(const QMimeData *data)
{
    QStringList files;
    if (!data->hasUrls())
        return files;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            return {};
        files.append(url.toLocalFile());
    }
    return files;
}

} // namespace

void TMainFrame::dragEnterEvent(QDragEnterEvent *event)
{
    // Qt delivers the drop only if the drag was accepted here.
    if (frameEnabled_ && !droppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TMainFrame::dropEvent(QDropEvent *event)
{
    const QStringList files = droppedFiles(event->mimeData());
    // The frame can be disabled while a drag is under way, so the state is tested again at the
    // drop.
    if (!frameEnabled_ || files.isEmpty())
        return;
    event->acceptProposedAction();
    openFiles(files);
}

void TMainFrame::Exit1Click()
{
    close();
}

void TMainFrame::About1Click()
{
    // Returning before the frame is disabled matters: closing the box is what enables it again,
    // and without a box nothing would.
    if (!aboutBox_)
        return;
    aboutBox_->showNotice();
    setFrameEnabled(false);
}

void TMainFrame::showColourMixer()
{
    if (colour_)
        colour_->showMixer();
}

void TMainFrame::deliverColourCode(const QString &code)
{
    // The active document receives the code; with none open it goes to the clipboard, so the user
    // can still paste it somewhere.
    if (TDocWindow *doc = activeDocWindow()) {
        doc->PasteColourCode(code);
        return;
    }
    ClipboardState::replaceText(code);
}

namespace {

// Minimised windows are left out, so tiling and cascading do not restore them.
QList<QMdiSubWindow *> shownWindows(const QMdiArea &area)
{
    QList<QMdiSubWindow *> windows;
    for (QMdiSubWindow *window : area.subWindowList()) {
        if (!window->isMinimized())
            windows.append(window);
    }
    return windows;
}

} // namespace

void TMainFrame::Tile1Click()
{
    const QList<QMdiSubWindow *> windows = shownWindows(*MdiArea);
    if (windows.isEmpty())
        return;
    // Horizontal tiling: full-width strips, one above the other, above the
    // row of minimised windows, which is lined up first.
    QRect area = MdiArea->viewport()->rect();
    int iconTop = area.bottom() + 1;
    Arrangeicons1Click();
    for (QMdiSubWindow *window : MdiArea->subWindowList()) {
        if (window->isMinimized())
            iconTop = std::min(iconTop, window->y());
    }
    area.setBottom(std::max(area.top(), iconTop - 1));
    const int count = int(windows.size());
    for (int i = 0; i < count; ++i) {
        const int top = area.height() * i / count;
        const int bottom = area.height() * (i + 1) / count;
        windows[i]->showNormal();
        windows[i]->setGeometry(0, top, area.width(), bottom - top);
    }
    raiseActiveDocument();
}

void TMainFrame::Cascade1Click()
{
    // Each window two thirds of the area, a title bar's height down and to
    // the right of the one before; back to the corner when the next would
    // stick out.
    const QRect area = MdiArea->viewport()->rect();
    const QSize size = area.size() * 2 / 3;
    const int step = std::max(1, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
    QPoint corner;
    for (QMdiSubWindow *window : shownWindows(*MdiArea)) {
        if (corner.x() + size.width() > area.width() || corner.y() + size.height() > area.height())
            corner = QPoint();
        window->showNormal();
        window->setGeometry(QRect(corner, size));
        window->raise();
        corner += QPoint(step, step);
    }
    raiseActiveDocument();
}

void TMainFrame::raiseActiveDocument()
{
    // Arranging raises windows in list order; the one the user works in stays
    // in front, so that a click meant for it lands in it.
    if (activeSubWindow_ && !activeSubWindow_->isMinimized())
        activeSubWindow_->raise();
}

// Lines up the minimised windows from the bottom left, starting a new row above when one is full.
// The rows stand on the bottom edge of the viewport, and windows keep the order of the area's
// list.
void TMainFrame::Arrangeicons1Click()
{
    const QRect area = MdiArea->viewport()->rect();
    int left = 0;
    int bottom = area.bottom() + 1;
    int rowHeight = 0;
    for (QMdiSubWindow *window : MdiArea->subWindowList()) {
        if (!window->isMinimized())
            continue;
        // With an area 500 wide and icons of 200, the third would end at 600 and so starts a new
        // row. The test for left > 0 lets an icon wider than the area stay in the row it begins,
        // instead of leaving an empty one.
        if (left > 0 && left + window->width() > area.width()) {
            left = 0;
            bottom -= rowHeight;
            rowHeight = 0;
        }
        window->move(left, bottom - window->height());
        left += window->width();
        // The tallest icon decides how far up the next row starts.
        rowHeight = std::max(rowHeight, window->height());
    }
}

QString TMainFrame::caption() const
{
    // The document's name joins the caption only while its window is maximised; otherwise the
    // subwindow shows the name in its own title bar.
    if (activeSubWindow_ && activeSubWindow_->isMaximized())
        return frameCaption() + QStringLiteral(" - [") + activeSubWindow_->windowTitle() + u']';
    return frameCaption();
}

void TMainFrame::updateCaption()
{
    // The comparison ends a loop: setting the title raises another WindowTitleChange, which comes
    // back here through changeEvent and finds nothing to do.
    if (windowTitle() != caption())
        setWindowTitle(caption());
}

void TMainFrame::changeEvent(QEvent *event)
{
    // A maximised subwindow writes its own "- [name]" into the caption and
    // takes it out again as it pleases; ours is the one that stays.
    if (event->type() == QEvent::WindowTitleChange)
        updateCaption();
    QMainWindow::changeEvent(event);
}

void TMainFrame::closeEvent(QCloseEvent *event)
{
    // Most recently active first; the first refusal keeps everything open.
    const QList<QMdiSubWindow *> windows = MdiArea->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        auto *doc = qobject_cast<TDocWindow *>((*it)->widget());
        // The question is about the text the user then sees.
        if (doc && doc->editor()->isModified()) {
            if ((*it)->isMinimized())
                (*it)->showNormal();
            MdiArea->setActiveSubWindow(*it);
        }
        bool canClose = false;
        if (doc && (!guardedCall([&] { doc->FormCloseQuery(canClose); }) || !canClose)) {
            event->ignore();
            return;
        }
    }
    keepSession();
    event->accept();
    Q_EMIT frameClosed();
}

void TMainFrame::keepSession()
{
    if (!site_->reopenSessionAtStart()) {
        forgetSession();
        return;
    }
    const SaveResult saved = writeSession(sessionOf(*this));
    if (saved.status != SaveStatus::Written)
        Prompts::instance().showError(Messages::errorBoxText(Messages::cannotCreateFile(saved.path)),
                                      Messages::errorReason(saved.error));
}
