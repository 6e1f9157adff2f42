/*
 * Presents a folder tree of web files to item views, reading a folder when its entries are first
 * asked for. fetchMore queues a read, readNext hands it to work_, and takeEntries puts the result
 * in the tree. For watched folders, folderChanged gathers changes, settle queues a second reading,
 * and takeReread applies the differences. Jobs name folders by path, since a Node may be gone when
 * the result comes; model indexes hold Node pointers, so entries that stay must keep their Node.
 * Until setFolder is called there is no root and the model is empty.
 */
#include "foldermodel.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFont>

#include <algorithm>

// A node owns its children; `parent` is a plain pointer back, null for the root. The root's name
// is the whole absolute path, any other node's just its own part of it.
struct FolderModel::Node {
    QString name;
    bool isDir = false;
    // Goes one way: fetchMore sets Waiting, takeEntries sets Read. Children exist only once the
    // folder is Read.
    enum class State { Unread, Waiting, Read } state = State::Unread;
    // Changes on disk are followed; one came before the first read was in.
    bool watched = false;
    // Set by settle when a change comes while the folder is not Read yet; takeEntries then queues
    // a second reading.
    bool stale = false;
    Node *parent = nullptr;
    // The node's position in its parent's children, kept here so that indexOf needs no search.
    // Whatever inserts, removes or moves children must renumber them before a view asks again.
    int row = 0;
    std::vector<std::unique_ptr<Node>> children;
};

namespace {

// Up to this many runs of rows in or out, each goes as its own change, which
// keeps the view's selection and scroll exact; more go as one layout change.
constexpr int kRunsOneByOne = 8;

} // namespace

FolderModel::FolderModel(QObject *parent) : QAbstractItemModel(parent)
{
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &FolderModel::settle);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &FolderModel::folderChanged);
}

// Defined here because destroying the tree needs the complete Node type.
FolderModel::~FolderModel() = default;

// Goes by the text after the last dot, in any case: "photo.min.PNG" passes. A name with no dot, or
// with its only dot in front as in ".png", does not.
bool FolderModel::isSiteFile(const QString &name)
{
    static const QStringList endings = {
        QStringLiteral("htm"), QStringLiteral("html"), QStringLiteral("xhtml"), QStringLiteral("shtml"),
        QStringLiteral("css"), QStringLiteral("js"),   QStringLiteral("mjs"),   QStringLiteral("png"),
        QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("gif"),   QStringLiteral("svg"),
        QStringLiteral("webp"), QStringLiteral("avif"), QStringLiteral("ico"),  QStringLiteral("bmp"),
    };
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return false;
    const QStringView ending = QStringView(name).mid(dot + 1);
    return std::any_of(endings.begin(), endings.end(),
                       [&](const QString &known) { return ending.compare(known, Qt::CaseInsensitive) == 0; });
}

// Replaces the whole tree. The running work and all queues are dropped first, as they speak of the
// old folder, and clearing reading_ lets the fetchMore at the end start at once.
void FolderModel::setFolder(const QString &path)
{
    work_.cancel();
    beginResetModel();
    waiting_.clear();
    reading_ = false;
    changed_.clear();
    settle_.stop();
    if (!watcher_.directories().isEmpty())
        watcher_.removePaths(watcher_.directories());
    root_ = std::make_unique<Node>();
    // Absolute and cleaned, because nodeAt compares paths as text; links in it are not resolved.
    root_->name = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    root_->isDir = true;
    // Before the first read, so that nothing changed during it is missed.
    root_->watched = watcher_.addPath(root_->name);
    endResetModel();
    fetchMore(QModelIndex());
}

// Takes the full set of open files; the value makes the entry's name italic. Only entries whose
// font changes are announced, and a file whose folder has not been read has no entry yet: data()
// looks it up when it appears.
void FolderModel::markOpen(const QHash<QString, bool> &files)
{
    if (files == open_)
        return;
    QStringList changed;
    for (auto it = open_.cbegin(); it != open_.cend(); ++it) {
        // The default is the opposite of the old value, so a file missing from the new set counts
        // as changed: for an old false, value() gives true.
        if (files.value(it.key(), !it.value()) != it.value())
            changed.append(it.key());
    }
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (!open_.contains(it.key()))
            changed.append(it.key());
    }
    // Replaced before the signals, since a view may ask data() for the font while handling them.
    open_ = files;
    for (const QString &path : changed) {
        const QModelIndex entry = index(path);
        if (entry.isValid())
            Q_EMIT dataChanged(entry, entry, {Qt::FontRole});
    }
}

QString FolderModel::folder() const
{
    return root_ ? root_->name : QString();
}

// An invalid index stands for the root, so the result is null only before the first setFolder.
FolderModel::Node *FolderModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : root_.get();
}

// The root has no index of its own: it gives the invalid one, just as null does.
QModelIndex FolderModel::indexOf(Node *node) const
{
    return !node || node == root_.get() ? QModelIndex() : createIndex(node->row, 0, node);
}

// Climbs from the node to the root, so the parent links must be intact: in the folder /site,
// "a.png" in "img" gives /site/img/a.png.
QString FolderModel::pathOf(const Node *node) const
{
    QStringList parts;
    for (; node && node != root_.get(); node = node->parent)
        parts.prepend(node->name);
    parts.prepend(folder());
    return parts.join(u'/');
}

QString FolderModel::filePath(const QModelIndex &index) const
{
    return pathOf(nodeOf(index));
}

bool FolderModel::isDir(const QModelIndex &index) const
{
    const Node *node = nodeOf(index);
    return node && node->isDir;
}

QModelIndex FolderModel::index(const QString &path) const
{
    Node *node = nodeAt(path);
    return node ? indexOf(node) : QModelIndex();
}

// Finds the node of a path by walking down from the root, one name at a time. It knows only what
// has been read: a file that exists on disk in an unread folder gives null. Names are compared
// exactly, including case.
FolderModel::Node *FolderModel::nodeAt(const QString &path) const
{
    if (!root_)
        return nullptr;
    const QString clean = QDir::cleanPath(path);
    if (clean == folder())
        return root_.get();
    // With the slash, /site2/a.htm is not taken for something below /site.
    if (!clean.startsWith(folder() + u'/'))
        return nullptr;
    Node *node = root_.get();
    for (const QString &part : clean.mid(folder().size() + 1).split(u'/')) {
        const auto found = std::find_if(node->children.begin(), node->children.end(),
                                        [&](const std::unique_ptr<Node> &child) { return child->name == part; });
        if (found == node->children.end())
            return nullptr;
        node = found->get();
    }
    return node;
}

QModelIndex FolderModel::index(int row, int column, const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    if (!node || column != 0 || row < 0 || row >= int(node->children.size()))
        return {};
    return createIndex(row, 0, node->children[std::size_t(row)].get());
}

// An entry directly in the root gets the invalid index, which is how a view knows the top level.
QModelIndex FolderModel::parent(const QModelIndex &child) const
{
    const Node *node = nodeOf(child);
    return child.isValid() && node ? indexOf(node->parent) : QModelIndex();
}

int FolderModel::rowCount(const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    return node ? int(node->children.size()) : 0;
}

int FolderModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant FolderModel::data(const QModelIndex &index, int role) const
{
    const Node *node = nodeOf(index);
    if (!index.isValid() || !node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return node->name;
    case Qt::ToolTipRole:
        return pathOf(node);
    case Qt::FontRole: {
        // Looked up by full path, so markOpen's keys must be spelled as pathOf builds them.
        const auto open = open_.constFind(pathOf(node));
        if (open == open_.cend())
            return {};
        QFont font;
        font.setBold(true);
        font.setItalic(*open);
        return font;
    }
    case Qt::DecorationRole:
        return icons_.icon(node->isDir ? QFileIconProvider::Folder : QFileIconProvider::File);
    default:
        return {};
    }
}

// A folder not read yet says yes, so that the view offers to expand it; once it is read, the
// answer follows its real entries.
bool FolderModel::hasChildren(const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    if (!node || !node->isDir)
        return false;
    return node->state != Node::State::Read || !node->children.empty();
}

bool FolderModel::canFetchMore(const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    return node && node->isDir && node->state == Node::State::Unread;
}

// Waiting is set before queueing, so asking again while the read is pending does nothing. The rows
// come later, through takeEntries.
void FolderModel::fetchMore(const QModelIndex &parent)
{
    Node *node = nodeOf(parent);
    if (!node || !node->isDir || node->state != Node::State::Unread)
        return;
    node->state = Node::State::Waiting;
    queue(Job{Job::Kind::Read, pathOf(node)});
}

// Follows changes from now on. A folder already read is read again, since it may have changed
// between that read and the watch; an unread one is read later anyway.
void FolderModel::watch(const QModelIndex &folder)
{
    Node *node = nodeOf(folder);
    if (!node || !node->isDir || node->watched)
        return;
    node->watched = watcher_.addPath(pathOf(node));
    if (node->state == Node::State::Read)
        queue(Job{Job::Kind::Reread, pathOf(node)});
}

// The root stays watched: its index is invalid and returns here.
void FolderModel::unwatch(const QModelIndex &folder)
{
    Node *node = nodeOf(folder);
    if (!folder.isValid() || !node || !node->watched)
        return;
    node->watched = false;
    watcher_.removePath(pathOf(node));
}

// The timer is started but never restarted, so a steady stream of changes cannot put the update
// off: it comes kSettleMs after the first. The set folds repeated changes of one folder into one.
void FolderModel::folderChanged(const QString &path)
{
    changed_.insert(path);
    if (!settle_.isActive())
        settle_.start();
}

// Paths are looked up again here, as a folder may have been removed or unwatched since its change
// was noted.
void FolderModel::settle()
{
    for (const QString &path : std::as_const(changed_)) {
        Node *node = nodeAt(path);
        if (!node || !node->watched)
            continue;
        if (node->state == Node::State::Read)
            queue(Job{Job::Kind::Reread, path});
        else
            node->stale = true;
    }
    changed_.clear();
}

// Starts the job at once if none is running; otherwise the end of the running one calls readNext.
// That job has already left waiting_, so the same one can be queued behind it.
void FolderModel::queue(Job job)
{
    // A folder waiting to be read again needs it only once; one being read
    // now may have missed the change.
    const bool waiting = std::any_of(waiting_.begin(), waiting_.end(), [&](const Job &other) {
        return other.kind == job.kind && other.path == job.path;
    });
    if (!waiting)
        waiting_.push_back(std::move(job));
    if (!reading_)
        readNext();
}

// Starts the first waiting job that still applies and drops those before it: a Read needs a folder
// in state Waiting, a Reread one in state Read.
void FolderModel::readNext()
{
    // Folders are found again by their path: one may have gone meanwhile.
    while (!waiting_.empty()) {
        const Job job = std::move(waiting_.front());
        waiting_.pop_front();
        Node *node = nodeAt(job.path);
        if (!node || !node->isDir)
            continue;
        if (job.kind == Job::Kind::Read && node->state == Node::State::Waiting) {
            reading_ = true;
            // The first function gets copies and calls static functions, so it touches nothing of
            // the model; the tree is changed only in the second.
            work_.run([path = job.path](JobControl &control) { return readFolder(path, control); },
                      [this, path = job.path](std::vector<Entry> entries) {
                          // Cleared before the result is taken, because takeEntries may queue
                          // another job, which must be able to start.
                          reading_ = false;
                          Node *read = nodeAt(path);
                          if (read && read->state == Node::State::Waiting)
                              takeEntries(read, std::move(entries));
                          readNext();
                      });
            return;
        }
        if (job.kind == Job::Kind::Reread && node->state == Node::State::Read) {
            // The row numbers in the result refer to this snapshot, so the folder's children must
            // stay as they are until takeReread.
            std::vector<Entry> before;
            before.reserve(node->children.size());
            for (const std::unique_ptr<Node> &child : node->children)
                before.push_back(Entry{child->name, child->isDir});
            reading_ = true;
            work_.run(
                [path = job.path, before = std::move(before)](JobControl &control) {
                    return compare(readFolder(path, control), before);
                },
                [this, path = job.path](Reread reread) {
                    reading_ = false;
                    Node *read = nodeAt(path);
                    if (read && read->state == Node::State::Read)
                        takeReread(read, std::move(reread));
                    readNext();
                });
            return;
        }
    }
}

// Puts in the first entries of a folder, which has had none so far. The state changes before any
// signal, so that views asking meanwhile are not told to fetch again.
void FolderModel::takeEntries(Node *node, std::vector<Entry> entries)
{
    node->state = Node::State::Read;
    std::vector<std::unique_ptr<Node>> children;
    children.reserve(entries.size());
    for (Entry &entry : entries) {
        children.push_back(childOf(node, std::move(entry)));
        children.back()->row = int(children.size()) - 1;
    }
    const QModelIndex parent = indexOf(node);
    // An empty folder must skip the insertion: its last row would be -1, before the first.
    if (!children.empty()) {
        beginInsertRows(parent, 0, int(children.size()) - 1);
        node->children = std::move(children);
        endInsertRows();
    } else {
        // The expander goes: nothing inside.
        Q_EMIT dataChanged(parent, parent);
    }
    Q_EMIT folderRead(pathOf(node));
    if (node->stale) {
        node->stale = false;
        queue(Job{Job::Kind::Reread, pathOf(node)});
    }
}

// Chooses how to apply a second reading. Old rows a, b, c, d and a new list a, x, c, d, y give
// oldRows 0, -1, 2, 3, -1: two runs in (x and y) and one out (b), so three runs, with the rest in
// order. That goes run by run. If nothing differs, the views hear nothing, but folderRead is still
// sent.
void FolderModel::takeReread(Node *node, Reread reread)
{
    const std::vector<std::unique_ptr<Node>> &children = node->children;
    std::vector<bool> kept(children.size(), false);
    bool inOrder = true;
    int last = -1;
    int runs = 0;
    for (std::size_t at = 0; at < reread.oldRows.size(); ++at) {
        const int row = reread.oldRows[at];
        if (row >= 0) {
            kept[std::size_t(row)] = true;
            // Entries that stay must keep rising old rows: 0, 2, 1 means one has moved, which
            // insertions and removals alone cannot express.
            inOrder = inOrder && row > last;
            last = row;
        } else if (at == 0 || reread.oldRows[at - 1] >= 0) {
            ++runs;
        }
    }
    for (std::size_t row = 0; row < kept.size(); ++row) {
        if (!kept[row] && (row == 0 || kept[row - 1]))
            ++runs;
    }
    // Noted before the change, because `children` refers to the live list.
    const bool wasEmpty = children.empty();
    if (runs > 0 || !inOrder) {
        if (inOrder && runs <= kRunsOneByOne)
            rereadInRuns(node, reread, kept);
        else
            rereadAsLayout(node, reread, kept);
        // The expander appears or goes when the folder turns from empty to filled or back. The
        // root has no row that shows one.
        if (node != root_.get() && wasEmpty != node->children.empty()) {
            const QModelIndex index = indexOf(node);
            Q_EMIT dataChanged(index, index);
        }
    }
    Q_EMIT folderRead(pathOf(node));
}

// Needs the kept entries in their old order. In the example at takeReread, b goes first, leaving
// a, c, d; then x goes in at row 1 and y at row 4, each at its final row.
void FolderModel::rereadInRuns(Node *node, Reread &reread, const std::vector<bool> &kept)
{
    const QModelIndex parent = indexOf(node);
    std::vector<std::unique_ptr<Node>> &children = node->children;
    // Those gone, from the last run up, so that the rows above keep their
    // numbers.
    for (int last = int(kept.size()) - 1; last >= 0;) {
        if (kept[std::size_t(last)]) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !kept[std::size_t(first - 1)])
            --first;
        beginRemoveRows(parent, first, last);
        // Before the erase, which destroys the nodes: forget still needs them to build the watched
        // paths.
        for (int row = first; row <= last; ++row)
            forget(children[std::size_t(row)].get());
        children.erase(children.begin() + first, children.begin() + last + 1);
        // Before endRemoveRows, as views may then ask for indexes, which are made from these
        // numbers.
        renumber(node, std::size_t(first));
        endRemoveRows();
        last = first - 1;
    }
    // The new ones from the top: all above each run are in place by then.
    const std::vector<int> &rows = reread.oldRows;
    for (std::size_t at = 0; at < rows.size();) {
        if (rows[at] >= 0) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < rows.size() && rows[end] < 0)
            ++end;
        beginInsertRows(parent, int(at), int(end) - 1);
        std::vector<std::unique_ptr<Node>> fresh;
        fresh.reserve(end - at);
        for (std::size_t i = at; i < end; ++i)
            fresh.push_back(childOf(node, std::move(reread.entries[i])));
        children.insert(children.begin() + std::ptrdiff_t(at), std::make_move_iterator(fresh.begin()),
                        std::make_move_iterator(fresh.end()));
        renumber(node, at);
        endInsertRows();
        at = end;
    }
}

// Rebuilds the children in their new order as one layout change. Nodes that stay are moved as
// pointers, so their addresses, and with them the indexes' internal pointers, remain good along
// with everything read below them.
void FolderModel::rereadAsLayout(Node *node, Reread &reread, const std::vector<bool> &kept)
{
    const QPersistentModelIndex parent(indexOf(node));
    Q_EMIT layoutAboutToBeChanged({parent});
    std::vector<std::unique_ptr<Node>> before = std::move(node->children);
    node->children.clear();
    node->children.reserve(reread.entries.size());
    // From old row to new row; -1 marks an entry that is gone.
    std::vector<int> newRows(before.size(), -1);
    for (std::size_t at = 0; at < reread.entries.size(); ++at) {
        const int row = reread.oldRows[at];
        if (row >= 0) {
            newRows[std::size_t(row)] = int(at);
            node->children.push_back(std::move(before[std::size_t(row)]));
        } else {
            node->children.push_back(childOf(node, std::move(reread.entries[at])));
        }
    }
    // The view's own indexes: those of the folder's entries move to their
    // new rows, those in entries gone go; deeper ones keep their rows. Every
    // node is still there to be walked, those gone included.
    QModelIndexList from;
    QModelIndexList to;
    for (const QModelIndex &index : persistentIndexList()) {
        Node *held = static_cast<Node *>(index.internalPointer());
        Node *entry = held;
        // Climbs to the folder's direct child that holds the index. Reaching null means the index
        // lies outside this folder, or is the folder itself, and needs no change.
        while (entry && entry->parent != node)
            entry = entry->parent;
        if (!entry)
            continue;
        // Still the old row, which is why renumber runs only after this loop.
        const int row = newRows[std::size_t(entry->row)];
        if (row < 0) {
            from.append(index);
            to.append(QModelIndex());
        } else if (entry == held) {
            from.append(index);
            to.append(createIndex(row, 0, held));
        }
    }
    changePersistentIndexList(from, to);
    renumber(node, 0);
    // Only the entries gone are left in `before`: the places of those kept are null since the
    // move. Their paths must be built before clear() destroys them.
    for (std::size_t row = 0; row < kept.size(); ++row) {
        if (!kept[row])
            forget(before[row].get());
    }
    before.clear();
    Q_EMIT layoutChanged({parent});
}

// The new node is Unread and unwatched, and its row is left at 0 for the caller to set.
std::unique_ptr<FolderModel::Node> FolderModel::childOf(Node *parent, Entry entry)
{
    auto child = std::make_unique<Node>();
    child->name = std::move(entry.name);
    child->isDir = entry.isDir;
    child->parent = parent;
    return child;
}

// Rows above `from` have not shifted and are left alone.
void FolderModel::renumber(Node *node, std::size_t from)
{
    for (std::size_t row = from; row < node->children.size(); ++row)
        node->children[row]->row = int(row);
}

// Ends the watches of a node and everything below it, ahead of its removal. It frees nothing, and
// must run while the parent links still lead to the root.
void FolderModel::forget(Node *node)
{
    if (node->watched)
        watcher_.removePath(pathOf(node));
    node->watched = false;
    for (const std::unique_ptr<Node> &child : node->children)
        forget(child.get());
}

// For each entry now there, finds its old row by name, or -1 if it is new. Before: a.css, img;
// now: img, b.css; the result is 1, -1, and row 0, named by none, counts as removed in takeReread.
FolderModel::Reread FolderModel::compare(std::vector<Entry> now, const std::vector<Entry> &before)
{
    QHash<QString, int> rows;
    rows.reserve(qsizetype(before.size()));
    for (std::size_t row = 0; row < before.size(); ++row)
        rows.insert(before[row].name, int(row));
    Reread reread;
    reread.oldRows.reserve(now.size());
    for (const Entry &entry : now) {
        const auto found = rows.constFind(entry.name);
        // A folder where a file was, or the other way round, is new.
        reread.oldRows.push_back(found != rows.cend() && before[std::size_t(*found)].isDir == entry.isDir ? *found : -1);
    }
    // Moved only after the loop has read it; entries and oldRows run in parallel, at equal length.
    reread.entries = std::move(now);
    return reread;
}

// Lists one level of a folder, without going into the folders found. A path that does not exist
// gives an empty list.
std::vector<FolderModel::Entry> FolderModel::readFolder(const QString &path, JobControl &control)
{
    std::vector<Entry> entries;
    // Without QDir::Hidden, names starting with "." are left out.
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    while (it.hasNext() && !control.stopRequested()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = info.fileName();
        if (name.startsWith(u'.'))
            continue;
        const bool folder = info.isDir();
        // Both tests follow links, so a link to a folder counts as a folder. What is neither a
        // folder nor a regular file, such as a socket or a dangling link, is left out.
        if (folder || (info.isFile() && isSiteFile(name)))
            entries.push_back(Entry{name, folder});
    }
    // Folders first, then by name as people count: "page2" before "page10".
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Each name's sort key is made once, not at every comparison, and the keys are sorted along
    // with the entries' positions.
    std::vector<std::pair<QCollatorSortKey, std::size_t>> keys;
    keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        keys.emplace_back(collator.sortKey(entries[i].name), i);
    // The comparison looks into `entries` by position, so they are moved out only afterwards.
    // Names with equal keys, such as those differing only in case, stay in the order they were
    // listed.
    std::stable_sort(keys.begin(), keys.end(), [&](const auto &a, const auto &b) {
        if (entries[a.second].isDir != entries[b.second].isDir)
            return entries[a.second].isDir;
        return a.first.compare(b.first) < 0;
    });
    std::vector<Entry> sorted;
    sorted.reserve(entries.size());
    for (const auto &key : keys)
        sorted.push_back(std::move(entries[key.second]));
    return sorted;
}
