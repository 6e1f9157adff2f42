/*
 * Turns bursts of file system notifications into single reports that a file differs from its known
 * version, and provides the bar that words such a report. Watcher signals start a timer, whose
 * timeout compares the file's present identity with the one last told and the known one.
 * changeSinceKnown compares at once, without waiting for a signal.
 */
#include "filewatch.h"

#include "messages.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// Long enough to take a rewrite in pieces as one change.
constexpr int kSettleMs = 150;

} // namespace

FileWatch::FileWatch(QObject *parent) : QObject(parent)
{
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    // Each signal restarts the timer: with signals at 0, 100 and 200 ms, settle runs once, at
    // about 350 ms.
    connect(&watcher_, &QFileSystemWatcher::fileChanged, &settle_, qOverload<>(&QTimer::start));
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, &settle_, qOverload<>(&QTimer::start));
    connect(&settle_, &QTimer::timeout, this, &FileWatch::settle);
}

void FileWatch::watch(const QString &path, const FileIdentity &known)
{
    if (!watcher_.files().isEmpty())
        watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty())
        watcher_.removePaths(watcher_.directories());
    path_ = path;
    // Needs the new path_ already in place, since setKnown looks there for a symbolic link.
    setKnown(known);
    if (path_.isEmpty())
        return;
    watcher_.addPath(QFileInfo(path_).absolutePath());
    rearm();
}

void FileWatch::setKnown(const FileIdentity &known)
{
    known_ = known;
    told_ = known;
    knownLink_ = !path_.isEmpty() && QFileInfo(path_).isSymLink();
}

std::optional<FileWatch::Change> FileWatch::changeSinceKnown() const
{
    if (path_.isEmpty())
        return std::nullopt;
    const FileIdentity now = fileIdentity(path_);
    // Tested before the identities, so a new link is reported even when it compares equal to the
    // known file.
    if (known_.exists() && !knownLink_ && QFileInfo(path_).isSymLink())
        return Change::BecameLink;
    if (now == known_)
        return std::nullopt;
    return now.exists() ? Change::Changed : Change::Gone;
}

void FileWatch::rearm()
{
    if (!watcher_.files().isEmpty())
        watcher_.removePaths(watcher_.files());
    if (QFileInfo::exists(path_))
        watcher_.addPath(path_);
}

void FileWatch::settle()
{
    // Watches again before reading the identity, so a change made after the read can still bring a
    // signal.
    rearm();
    const FileIdentity now = fileIdentity(path_);
    if (now == told_)
        return;
    // With A known, a change to B is told once; a return to A is noted silently, so a second
    // change to B is told again.
    told_ = now;
    if (now != known_)
        Q_EMIT changedOnDisk(now.exists() ? Change::Changed : Change::Gone);
}

DiskChangeBar::DiskChangeBar(QWidget *parent)
    : QFrame(parent)
    , text_(new QLabel(this))
    , reload_(new QPushButton(QStringLiteral("Reload"), this))
    , keep_(new QPushButton(QStringLiteral("Keep my text"), this))
{
    setObjectName(QStringLiteral("DiskChangeBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    text_->setTextFormat(Qt::PlainText);
    text_->setForegroundRole(QPalette::ToolTipText);
    reload_->setObjectName(QStringLiteral("Reload"));
    keep_->setObjectName(QStringLiteral("KeepMyText"));
    // The keys stay with the text: the bar never takes the focus from it.
    reload_->setFocusPolicy(Qt::NoFocus);
    keep_->setFocusPolicy(Qt::NoFocus);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(text_, 1);
    layout->addWidget(reload_);
    layout->addWidget(keep_);
    connect(reload_, &QPushButton::clicked, this, &DiskChangeBar::reloadClicked);
    connect(keep_, &QPushButton::clicked, this, &DiskChangeBar::keepClicked);
    hide();
}

void DiskChangeBar::showChange(FileWatch::Change change, const QString &fileName)
{
    const bool gone = change == FileWatch::Change::Gone;
    text_->setText(gone ? Messages::goneFromDisk(fileName) : Messages::changedOnDisk(fileName));
    // A file that is gone leaves nothing to reload; a later change brings the button back.
    reload_->setVisible(!gone);
    show();
}
