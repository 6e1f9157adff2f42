#pragma once

#include <QDockWidget>
#include <QTreeView>

class FolderModel;

// The tree of the folder pane: Enter or a double click on a file chooses it;
// on a folder they open or close it.
class FolderTree : public QTreeView {
    Q_OBJECT
public:
    using QTreeView::QTreeView;

Q_SIGNALS:
    void fileChosen(const QString &path);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// The dock on the frame's left showing the open folder as a tree
// (FolderModel: read as the user opens its folders, on another thread).
class FolderPane : public QDockWidget {
    Q_OBJECT
public:
    explicit FolderPane(QWidget *parent = nullptr);

    void setFolder(const QString &path);
    QString folder() const { return folder_; }
    FolderTree *tree() const { return tree_; }
    FolderModel *model() const { return model_; }

Q_SIGNALS:
    // Enter or a double click on a file.
    void fileChosen(const QString &path);
    // The user closed the pane with its own button.
    void closedByUser();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void choose(const QModelIndex &index);

    QString folder_;
    FolderModel *model_ = nullptr;
    FolderTree *tree_ = nullptr;
};
