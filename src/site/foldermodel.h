#pragma once

#include "backgroundwork.h"

#include <QAbstractItemModel>
#include <QFileIconProvider>
#include <QHash>

#include <deque>
#include <memory>
#include <vector>

// A folder as a tree, each folder read on another thread the first time the
// view asks for its entries (sorted there too), so that a folder of 100,000
// files never holds up the window. Shows the files a site is made of
// (`isSiteFile`) and every folder, except hidden ones: a name that starts
// with "." (.git among them) never shows.
class FolderModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit FolderModel(QObject *parent = nullptr);
    ~FolderModel() override;

    // Shows `path` (cleaned and absolute), read afresh.
    void setFolder(const QString &path);
    QString folder() const;
    QString filePath(const QModelIndex &index) const;
    bool isDir(const QModelIndex &index) const;
    // The entry for `path` under the folder, if its folder has been read.
    QModelIndex index(const QString &path) const;
    // The files open in the program, each with whether it is modified: shown
    // in bold, modified ones in bold italics.
    void markOpen(const QHash<QString, bool> &files);
    // Pages, style sheets, scripts and images, by their name's ending.
    static bool isSiteFile(const QString &name);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

Q_SIGNALS:
    // A folder's entries are in.
    void folderRead(const QString &path);

private:
    struct Node;
    struct Entry {
        QString name;
        bool isDir = false;
    };
    Node *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOf(Node *node) const;
    QString pathOf(const Node *node) const;
    void readNext();
    void takeEntries(Node *node, std::vector<Entry> entries);
    static std::vector<Entry> readFolder(const QString &path, JobControl &control);

    QHash<QString, bool> open_;
    std::unique_ptr<Node> root_;
    // Folders waiting to be read, one at a time, oldest first.
    std::deque<Node *> waiting_;
    Node *reading_ = nullptr;
    BackgroundWork work_;
    QFileIconProvider icons_;
};
