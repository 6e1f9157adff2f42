#include "sitemenu.h"

#include "application.h"
#include "messages.h"
#include "prompts.h"
#include "session.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

namespace {

const QString kRecentFilesKey = QStringLiteral("recent/files");

// "&1 /path", the number its access key; a path's own "&" is none.
QString numberedEntry(int index, QString path)
{
    path.replace(u'&', QLatin1String("&&"));
    if (index < 9)
        return QStringLiteral("&%1 %2").arg(QString::number(index + 1), path);
    return QStringLiteral("1&0 %1").arg(path);
}

} // namespace

SiteMenu::SiteMenu(QWidget *frame, std::function<void(const QString &)> showFile)
    : QObject(frame), frame_(frame), showFile_(std::move(showFile)), recentFiles_(kRecentFilesKey)
{
    createActions();
    createMenus();
}

void SiteMenu::createActions()
{
    reopenSession_ = new QAction(QStringLiteral("Reopen last session at start"), this);
    reopenSession_->setObjectName(QStringLiteral("reopenSession"));
    reopenSession_->setCheckable(true);
    reopenSession_->setChecked(sessionReopensAtStart());
    connectHandler(reopenSession_, &QAction::toggled, this,
                   [this] { setSessionReopensAtStart(reopenSession_->isChecked()); });
}

void SiteMenu::createMenus()
{
    Site1 = new QMenu(QStringLiteral("&Site"), frame_);
    Site1->setObjectName(QStringLiteral("Site1"));
    recentFilesMenu_ = Site1->addMenu(QStringLiteral("Recent files"));
    recentFilesMenu_->setObjectName(QStringLiteral("recentFiles"));
    Site1->addSeparator();
    Site1->addAction(reopenSession_);
    connect(Site1, &QMenu::aboutToShow, this, &SiteMenu::fillRecentFiles);
    fillRecentFiles();
}

void SiteMenu::fillRecentFiles()
{
    recentFilesMenu_->clear();
    const QStringList entries = recentFiles_.entries();
    for (int i = 0; i < entries.size(); ++i) {
        QAction *entry = recentFilesMenu_->addAction(numberedEntry(i, entries[i]));
        connectHandler(entry, &QAction::triggered, this, [this, path = entries[i]] { openRecentFile(path); });
    }
    recentFilesMenu_->menuAction()->setEnabled(!entries.isEmpty());
}

void SiteMenu::openRecentFile(const QString &path)
{
    const QFileInfo file(path);
    if (!file.exists() && !file.isSymLink()) {
        recentFiles_.remove(path);
        fillRecentFiles();
        Prompts::instance().showError(Messages::errorBoxText(Messages::recentGone(path)));
        return;
    }
    showFile_(path);
    recentFiles_.add(path);
}

void SiteMenu::fileOpened(const QString &path)
{
    recentFiles_.add(path);
}

bool SiteMenu::reopenSessionAtStart() const
{
    return reopenSession_->isChecked();
}
