#pragma once

#include "recentlist.h"

#include <QHash>
#include <QObject>

#include <functional>

class FolderPane;
class QAction;
class SiteDocuments;
class SiteSearchPanel;
class QMainWindow;
class QMenu;

// The frame's "&Site" menu and what it shows: the folder pane, the recent
// files and folders, and whether the next start reopens this session.
class SiteMenu : public QObject {
    Q_OBJECT
public:
    // `showFile` opens a file in its own window, or activates the window
    // that already has it.
    SiteMenu(QMainWindow *frame, std::function<void(const QString &)> showFile);

    QMenu *menu() const { return Site1; }
    FolderPane *folderPane() const { return pane_; }
    // What find and replace in files reach of the document windows; until
    // it is given they stay greyed.
    void setDocuments(SiteDocuments *documents);
    // The find and replace in files panel, made when first asked for.
    SiteSearchPanel *searchPanel();
    // Files the user opened, in order: the last first in Recent files.
    void filesOpened(const QStringList &paths);
    // The files open in document windows, each with whether it is modified.
    void documentsOpen(const QHash<QString, bool> &files);
    // Shows `path` in the folder pane; first in Recent folders.
    void openFolder(const QString &path);
    // The folder open in the pane; empty when none is.
    QString folder() const;
    bool reopenSessionAtStart() const;

private:
    void createActions();
    void createMenus();
    void createFolderPane();
    void openFolderClick();
    // Find or replace in files over the open folder, asking for one when
    // none is open.
    void searchInFiles(bool replace);
    void fillRecentLists();
    void fillRecent(QMenu *menu, const RecentList &list, void (SiteMenu::*open)(const QString &));
    void openRecentFile(const QString &path);
    void openRecentFolder(const QString &path);
    // False, with the error box, for an entry that is no longer there; the
    // entry is taken off `list`.
    bool stillThere(RecentList &list, const QString &path);

    QMainWindow *frame_;
    std::function<void(const QString &)> showFile_;
    RecentList recentFiles_;
    RecentList recentFolders_;
    FolderPane *pane_ = nullptr;
    SiteDocuments *documents_ = nullptr;
    SiteSearchPanel *searchPanel_ = nullptr;

    QMenu *Site1 = nullptr;
    QMenu *recentFilesMenu_ = nullptr;
    QMenu *recentFoldersMenu_ = nullptr;
    QAction *openFolder_ = nullptr;
    QAction *folderPaneShown_ = nullptr;
    QAction *findInFiles_ = nullptr;
    QAction *replaceInFiles_ = nullptr;
    QAction *undoReplaceInFiles_ = nullptr;
    QAction *reopenSession_ = nullptr;
};
