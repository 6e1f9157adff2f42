#include "foldermodel.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFont>

#include <algorithm>

struct FolderModel::Node {
    QString name;
    bool isDir = false;
    enum class State { Unread, Waiting, Read } state = State::Unread;
    Node *parent = nullptr;
    int row = 0;
    std::vector<std::unique_ptr<Node>> children;
};

FolderModel::FolderModel(QObject *parent) : QAbstractItemModel(parent) {}

FolderModel::~FolderModel() = default;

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

void FolderModel::setFolder(const QString &path)
{
    work_.cancel();
    beginResetModel();
    waiting_.clear();
    reading_ = nullptr;
    root_ = std::make_unique<Node>();
    root_->name = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    root_->isDir = true;
    endResetModel();
    fetchMore(QModelIndex());
}

void FolderModel::markOpen(const QHash<QString, bool> &files)
{
    if (files == open_)
        return;
    QStringList changed;
    for (auto it = open_.cbegin(); it != open_.cend(); ++it) {
        if (files.value(it.key(), !it.value()) != it.value())
            changed.append(it.key());
    }
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (!open_.contains(it.key()))
            changed.append(it.key());
    }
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

FolderModel::Node *FolderModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : root_.get();
}

QModelIndex FolderModel::indexOf(Node *node) const
{
    return !node || node == root_.get() ? QModelIndex() : createIndex(node->row, 0, node);
}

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
    if (!root_)
        return {};
    const QString clean = QDir::cleanPath(path);
    if (!clean.startsWith(folder() + u'/'))
        return {};
    Node *node = root_.get();
    for (const QString &part : clean.mid(folder().size() + 1).split(u'/')) {
        const auto found = std::find_if(node->children.begin(), node->children.end(),
                                        [&](const std::unique_ptr<Node> &child) { return child->name == part; });
        if (found == node->children.end())
            return {};
        node = found->get();
    }
    return indexOf(node);
}

QModelIndex FolderModel::index(int row, int column, const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    if (!node || column != 0 || row < 0 || row >= int(node->children.size()))
        return {};
    return createIndex(row, 0, node->children[std::size_t(row)].get());
}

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

void FolderModel::fetchMore(const QModelIndex &parent)
{
    Node *node = nodeOf(parent);
    if (!node || !node->isDir || node->state != Node::State::Unread)
        return;
    node->state = Node::State::Waiting;
    waiting_.push_back(node);
    if (!reading_)
        readNext();
}

void FolderModel::readNext()
{
    if (waiting_.empty())
        return;
    reading_ = waiting_.front();
    waiting_.pop_front();
    Node *node = reading_;
    work_.run([path = pathOf(node)](JobControl &control) { return readFolder(path, control); },
              [this, node](std::vector<Entry> entries) {
                  reading_ = nullptr;
                  takeEntries(node, std::move(entries));
                  readNext();
              });
}

void FolderModel::takeEntries(Node *node, std::vector<Entry> entries)
{
    node->state = Node::State::Read;
    std::vector<std::unique_ptr<Node>> children;
    children.reserve(entries.size());
    for (Entry &entry : entries) {
        auto child = std::make_unique<Node>();
        child->name = std::move(entry.name);
        child->isDir = entry.isDir;
        child->parent = node;
        child->row = int(children.size());
        children.push_back(std::move(child));
    }
    const QModelIndex parent = indexOf(node);
    if (!children.empty()) {
        beginInsertRows(parent, 0, int(children.size()) - 1);
        node->children = std::move(children);
        endInsertRows();
    } else {
        // The expander goes: nothing inside.
        Q_EMIT dataChanged(parent, parent);
    }
    Q_EMIT folderRead(pathOf(node));
}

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
        if (folder || (info.isFile() && isSiteFile(name)))
            entries.push_back(Entry{name, folder});
    }
    // Folders first, then by name as people count: "page2" before "page10".
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<std::pair<QCollatorSortKey, std::size_t>> keys;
    keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        keys.emplace_back(collator.sortKey(entries[i].name), i);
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
