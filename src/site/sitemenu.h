#pragma once

#include "recentlist.h"

#include <QObject>

#include <functional>

class QAction;
class QMenu;
class QWidget;

// The frame's "&Site" menu: the recent files, and whether the next start
// reopens this session.
class SiteMenu : public QObject {
    Q_OBJECT
public:
    // `showFile` opens a file in its own window, or activates the window
    // that already has it.
    SiteMenu(QWidget *frame, std::function<void(const QString &)> showFile);

    QMenu *menu() const { return Site1; }
    // A file the user opened: first in Recent files.
    void fileOpened(const QString &path);
    bool reopenSessionAtStart() const;

private:
    void createActions();
    void createMenus();
    void fillRecentFiles();
    void openRecentFile(const QString &path);

    QWidget *frame_;
    std::function<void(const QString &)> showFile_;
    RecentList recentFiles_;

    QMenu *Site1 = nullptr;
    QMenu *recentFilesMenu_ = nullptr;
    QAction *reopenSession_ = nullptr;
};
