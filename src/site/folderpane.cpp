/*
 * Joins the folder tree to its model and turns Enter or a double click on a file into one
 * `fileChosen` signal with its path. `setFolder` names the pane and hands the path to the model,
 * whose rows the tree shows. Opening and closing folders in the tree tells the model which ones to
 * follow on disk.
 */
#include "folderpane.h"

#include "foldermodel.h"

#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>

void FolderTree::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex index = currentIndex();
    // With a modifier held, or no current row, the key goes on to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && index.isValid() &&
        event->modifiers() == Qt::NoModifier) {
        const auto *model = qobject_cast<const FolderModel *>(index.model());
        if (model && model->isDir(index))
            setExpanded(index, !isExpanded(index));
        else if (model)
            Q_EMIT fileChosen(model->filePath(index));
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

FolderPane::FolderPane(QWidget *parent) : QDockWidget(QStringLiteral("Folder"), parent)
{
    // QMainWindow finds a dock by this name when it restores a saved layout, so a new name would
    // lose the pane's saved place.
    setObjectName(QStringLiteral("folderPane"));
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    model_ = new FolderModel(this);
    tree_ = new FolderTree(this);
    tree_->setObjectName(QStringLiteral("folderTree"));
    tree_->setModel(model_);
    tree_->setHeaderHidden(true);
    // Lets the view measure one row for all, which matters in folders with very many files.
    tree_->setUniformRowHeights(true);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWidget(tree_);
    connect(tree_, &FolderTree::fileChosen, this, &FolderPane::fileChosen);
    connect(tree_, &QAbstractItemView::doubleClicked, this, &FolderPane::choose);
    // Only what the user sees follows the disk.
    connect(tree_, &QTreeView::expanded, model_, &FolderModel::watch);
    connect(tree_, &QTreeView::collapsed, model_, &FolderModel::unwatch);
}

void FolderPane::setFolder(const QString &path)
{
    folder_ = path;
    // `/home/site` shows as "site"; a root such as `/` has no name of its own, so its path is
    // shown.
    setWindowTitle(QDir(path).dirName().isEmpty() ? path : QDir(path).dirName());
    setToolTip(path);
    model_->setFolder(path);
}

void FolderPane::choose(const QModelIndex &index)
{
    // A double click on a folder opens or closes it, as the tree does anyway.
    if (index.isValid() && !model_->isDir(index))
        Q_EMIT fileChosen(model_->filePath(index));
}

void FolderPane::closeEvent(QCloseEvent *event)
{
    // The base class goes first, as the event's final state decides whether the signal is sent.
    QDockWidget::closeEvent(event);
    if (event->isAccepted())
        Q_EMIT closedByUser();
}
