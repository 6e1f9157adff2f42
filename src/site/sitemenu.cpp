/*
 * Builds the Site menu and answers its actions. The constructor makes the actions, then the menus
 * that hold them, then the hidden folder pane. A folder, whether picked in the prompt or in the
 * recent list, ends in openFolder, which fills the pane and records the folder. The pane also
 * holds the current folder, which a search in files reads from there. The search panel is made on
 * first use and needs setDocuments to have been called with a document source before.
 */
#include "sitemenu.h"

#include "application.h"
#include "foldermodel.h"
#include "folderpane.h"
#include "messages.h"
#include "prompts.h"
#include "session.h"
#include "sitesearchpanel.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>

namespace {

const QString kRecentFilesKey = QStringLiteral("recent/files");
const QString kRecentFoldersKey = QStringLiteral("recent/folders");

// "&1 /path", the number its access key; a path's own "&" is none.
QString numberedEntry(int index, QString path)
{
    // Done before the number is put in front, so that the access key's own "&" stays single:
    // "/a&b" at index 0 becomes "&1 /a&&b".
    path.replace(u'&', QLatin1String("&&"));
    // Number and path go into one arg() call, so that a "%1" inside the path is not taken for a
    // place to fill.
    if (index < 9)
        return QStringLiteral("&%1 %2").arg(QString::number(index + 1), path);
    // Index 9 shows as "10" with 0 as its access key.
    return QStringLiteral("1&0 %1").arg(path);
}

} // namespace

SiteMenu::SiteMenu(QMainWindow *frame, std::function<void(const QString &)> showFile)
    : QObject(frame), frame_(frame), showFile_(std::move(showFile)), recentFiles_(kRecentFilesKey),
      recentFolders_(kRecentFoldersKey)
{
    // The order matters: createMenus adds the actions made here, and the handlers connected here
    // use pane_, which is null until createFolderPane. None of them runs during construction.
    createActions();
    createMenus();
    createFolderPane();
}

void SiteMenu::createActions()
{
    openFolder_ = new QAction(QStringLiteral("Open folder..."), this);
    openFolder_->setObjectName(QStringLiteral("openFolder"));
    folderPaneShown_ = new QAction(QStringLiteral("Folder pane"), this);
    folderPaneShown_->setObjectName(QStringLiteral("folderPaneShown"));
    folderPaneShown_->setCheckable(true);
    // Nothing to show until a folder is open.
    folderPaneShown_->setEnabled(false);
    findInFiles_ = new QAction(QStringLiteral("Find in files..."), this);
    findInFiles_->setObjectName(QStringLiteral("findInFiles"));
    findInFiles_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    replaceInFiles_ = new QAction(QStringLiteral("Replace in files..."), this);
    replaceInFiles_->setObjectName(QStringLiteral("replaceInFiles"));
    replaceInFiles_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
    undoReplaceInFiles_ = new QAction(QStringLiteral("Undo replace in files"), this);
    undoReplaceInFiles_->setObjectName(QStringLiteral("undoReplaceInFiles"));
    for (QAction *action : {findInFiles_, replaceInFiles_, undoReplaceInFiles_})
        action->setEnabled(false);
    reopenSession_ = new QAction(QStringLiteral("Reopen last session at start"), this);
    reopenSession_->setObjectName(QStringLiteral("reopenSession"));
    reopenSession_->setCheckable(true);
    // Set before toggled is connected below, so that reading the setting does not write it
    // straight back.
    reopenSession_->setChecked(sessionReopensAtStart());

    connectHandler(openFolder_, &QAction::triggered, this, [this] { openFolderClick(); });
    connectHandler(folderPaneShown_, &QAction::toggled, this,
                   [this] { pane_->setVisible(folderPaneShown_->isChecked()); });
    connectHandler(findInFiles_, &QAction::triggered, this, [this] { searchInFiles(false); });
    connectHandler(replaceInFiles_, &QAction::triggered, this, [this] { searchInFiles(true); });
    // The panel exists whenever this can be triggered: the action starts greyed, and it is the
    // panel's undoChanged that enables it.
    connectHandler(undoReplaceInFiles_, &QAction::triggered, this, [this] { searchPanel()->undoReplace(); });
    connectHandler(reopenSession_, &QAction::toggled, this,
                   [this] { setSessionReopensAtStart(reopenSession_->isChecked()); });
}

void SiteMenu::createMenus()
{
    Site1 = new QMenu(QStringLiteral("&Site"), frame_);
    Site1->setObjectName(QStringLiteral("Site1"));
    Site1->addActions({openFolder_, folderPaneShown_});
    Site1->addSeparator();
    Site1->addActions({findInFiles_, replaceInFiles_, undoReplaceInFiles_});
    Site1->addSeparator();
    recentFilesMenu_ = Site1->addMenu(QStringLiteral("Recent files"));
    recentFilesMenu_->setObjectName(QStringLiteral("recentFiles"));
    recentFoldersMenu_ = Site1->addMenu(QStringLiteral("Recent folders"));
    recentFoldersMenu_->setObjectName(QStringLiteral("recentFolders"));
    Site1->addSeparator();
    Site1->addAction(reopenSession_);
    // The lists are filled again each time the menu opens, so code that adds to a recent list need
    // not touch the menu.
    connect(Site1, &QMenu::aboutToShow, this, &SiteMenu::fillRecentLists);
    fillRecentLists();
}

void SiteMenu::createFolderPane()
{
    pane_ = new FolderPane(frame_);
    frame_->addDockWidget(Qt::LeftDockWidgetArea, pane_);
    pane_->hide();
    // The pane's signal bypasses connectHandler, so the call is wrapped in guardedCall here.
    connect(pane_, &FolderPane::fileChosen, this, [this](const QString &path) { guardedCall([&] { showFile_(path); }); });
    // Unchecking the action keeps its mark in step with the pane; its toggled handler then hides
    // the pane.
    connect(pane_, &FolderPane::closedByUser, this, [this] { folderPaneShown_->setChecked(false); });
}

void SiteMenu::openFolderClick()
{
    // The keyboard goes on in the pane: the tree is not reached by Tab.
    if (const std::optional<QString> path = Prompts::instance().askOpenFolder(frame_)) {
        openFolder(*path);
        pane_->tree()->setFocus();
    }
}

void SiteMenu::setDocuments(SiteDocuments *documents)
{
    // Kept as a plain pointer and not owned here. Null greys both actions again. The undo action
    // is left alone, as it follows the panel.
    documents_ = documents;
    findInFiles_->setEnabled(documents_);
    replaceInFiles_->setEnabled(documents_);
}

SiteSearchPanel *SiteMenu::searchPanel()
{
    // Null is returned while no documents are set, so callers that can run earlier must test for
    // it. The panel keeps working with the documents it was made with.
    if (!searchPanel_ && documents_) {
        searchPanel_ = new SiteSearchPanel(*documents_, frame_);
        frame_->addDockWidget(Qt::BottomDockWidgetArea, searchPanel_);
        connect(searchPanel_, &SiteSearchPanel::undoChanged, undoReplaceInFiles_, &QAction::setEnabled);
    }
    return searchPanel_;
}

void SiteMenu::searchInFiles(bool replace)
{
    if (folder().isEmpty())
        openFolderClick();
    // Asked again because the prompt may have been cancelled. The folder is tested first, so a
    // cancelled prompt does not create the panel.
    if (folder().isEmpty() || !searchPanel())
        return;
    searchPanel_->start(replace ? SiteSearchPanel::Mode::Replace : SiteSearchPanel::Mode::Find, folder());
}

void SiteMenu::openFolder(const QString &path)
{
    // One spelling for the pane and the recent list: "/a/b/../c/" becomes "/a/c".
    const QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    pane_->setFolder(folder);
    folderPaneShown_->setEnabled(true);
    folderPaneShown_->setChecked(true);
    // setChecked emits toggled, and so shows the pane, only when the mark changes. This call
    // covers a pane whose action was already checked.
    pane_->show();
    recentFolders_.add({folder});
}

void SiteMenu::documentsOpen(const QHash<QString, bool> &files)
{
    pane_->model()->markOpen(files);
}

QString SiteMenu::folder() const
{
    return pane_->folder();
}

void SiteMenu::fillRecentLists()
{
    fillRecent(recentFilesMenu_, recentFiles_, &SiteMenu::openRecentFile);
    fillRecent(recentFoldersMenu_, recentFolders_, &SiteMenu::openRecentFolder);
}

void SiteMenu::fillRecent(QMenu *menu, const RecentList &list, void (SiteMenu::*open)(const QString &))
{
    menu->clear();
    const QStringList entries = list.entries();
    for (int i = 0; i < entries.size(); ++i) {
        QAction *entry = menu->addAction(numberedEntry(i, entries[i]));
        // The path is captured by value, since `entries` is gone by the time the entry is clicked.
        // The member pointer lets one routine fill both menus.
        connectHandler(entry, &QAction::triggered, this, [this, open, path = entries[i]] { (this->*open)(path); });
    }
    // Greys the whole submenu when its list is empty.
    menu->menuAction()->setEnabled(!entries.isEmpty());
}

bool SiteMenu::stillThere(RecentList &list, const QString &path)
{
    const QFileInfo entry(path);
    // exists() follows a link and is false when the target is missing, so a dangling link is kept
    // through isSymLink().
    if (entry.exists() || entry.isSymLink())
        return true;
    list.remove(path);
    fillRecentLists();
    Prompts::instance().showError(Messages::errorBoxText(Messages::recentGone(path)));
    return false;
}

void SiteMenu::openRecentFile(const QString &path)
{
    if (!stillThere(recentFiles_, path))
        return;
    // Recorded only after showFile_ has returned, so an exception from it leaves the list as it
    // was.
    showFile_(path);
    recentFiles_.add({path});
}

void SiteMenu::openRecentFolder(const QString &path)
{
    // Nothing is recorded here, because openFolder adds the folder itself.
    if (stillThere(recentFolders_, path))
        openFolder(path);
}

void SiteMenu::filesOpened(const QStringList &paths)
{
    recentFiles_.add(paths);
}

bool SiteMenu::reopenSessionAtStart() const
{
    return reopenSession_->isChecked();
}
