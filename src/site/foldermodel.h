#pragma once

#include "backgroundwork.h"

#include <QAbstractItemModel>
#include <QFileIconProvider>
#include <QFileSystemWatcher>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <deque>
#include <memory>
#include <vector>

// A folder as a tree, each folder read on another thread the first time the
// view asks for its entries (sorted there too), so that a folder of 100,000
// files never holds up the window. Shows the files a site is made of
// (`isSiteFile`) and every folder, except hidden ones: a name that starts
// with "." (.git among them) never shows.
// The folder itself and the folders the user keeps open (`watch`) follow
// the disk: a change there has the folder read again, once for a burst of
// changes, on the same thread, and only what differs goes in or out.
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
    // Follows changes on disk in this folder while it is open in the view;
    // opened again, it is read again, for what changed while it was not
    // followed. `unwatch` stops following it.
    void watch(const QModelIndex &folder);
    void unwatch(const QModelIndex &folder);
    // How long changes are gathered before a folder is read again, in ms.
    static constexpr int kSettleMs = 100;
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
    // A folder's entries are in, read the first time or again.
    void folderRead(const QString &path);

private:
    struct Node;
    struct Entry {
        QString name;
        bool isDir = false;
    };
    // A folder read again: its entries, and for each the row it had before,
    // or -1 for one that is new.
    struct Reread {
        std::vector<Entry> entries;
        std::vector<int> oldRows;
    };
    struct Job {
        enum class Kind { Read, Reread } kind;
        QString path;
    };
    Node *nodeOf(const QModelIndex &index) const;
    Node *nodeAt(const QString &path) const;
    QModelIndex indexOf(Node *node) const;
    QString pathOf(const Node *node) const;
    void queue(Job job);
    void readNext();
    void takeEntries(Node *node, std::vector<Entry> entries);
    void takeReread(Node *node, Reread reread);
    // The changed rows one run at a time, for a few runs; else one layout
    // change, which costs the same however many runs there are.
    void rereadInRuns(Node *node, Reread &reread, const std::vector<bool> &kept);
    void rereadAsLayout(Node *node, Reread &reread, const std::vector<bool> &kept);
    static std::unique_ptr<Node> childOf(Node *parent, Entry entry);
    void renumber(Node *node, std::size_t from);
    // Stops following the folders under and at `node`, which goes.
    void forget(Node *node);
    void folderChanged(const QString &path);
    void settle();
    static std::vector<Entry> readFolder(const QString &path, JobControl &control);
    static Reread compare(std::vector<Entry> now, const std::vector<Entry> &before);

    QHash<QString, bool> open_;
    std::unique_ptr<Node> root_;
    // Folders waiting to be read, one at a time, oldest first.
    std::deque<Job> waiting_;
    bool reading_ = false;
    BackgroundWork work_;
    QFileIconProvider icons_;
    QFileSystemWatcher watcher_;
    // Folders changed on disk since the last settle.
    QSet<QString> changed_;
    QTimer settle_;
};
