/*
 * Presents search hits as a tree of two levels, files and the hits in them, with check boxes that
 * choose what a replace will touch. An index carries its level in its internal id: 0 for a file
 * row, the file's row plus one for a hit. place turns that into positions in files_, from which
 * data and setData work. A search fills the model through reset and then add; checkedMatches gives
 * back what is still checked, and setOutcome writes a result beside its file.
 */
#include "siteresults.h"

#include <QPoint>

#include <algorithm>

SiteResults::SiteResults(QObject *parent) : QAbstractItemModel(parent) {}

void SiteResults::reset(const QString &root, Checks checks)
{
    beginResetModel();
    root_ = root;
    checks_ = checks;
    files_.clear();
    endResetModel();
}

void SiteResults::add(std::vector<SiteFileHits> files)
{
    // An insertion of no rows cannot be announced: the last row would come before the first.
    if (files.empty())
        return;
    const int first = int(files_.size());
    // With 3 files held and 2 added, the new rows are 3 to 4.
    beginInsertRows({}, first, first + int(files.size()) - 1);
    for (SiteFileHits &hits : files) {
        // Counted before the move below, which takes the hits away. Each hit starts checked.
        const std::size_t count = hits.hits.size();
        files_.push_back({std::move(hits), std::vector<char>(count, 1), {}});
    }
    endInsertRows();
}

void SiteResults::setOutcome(qsizetype file, const ReplaceOutcome &outcome)
{
    files_[std::size_t(file)].outcome = outcomeText(outcome);
    const QModelIndex row = index(int(file), 0);
    // Only the text changes; checks and child rows stay as they are.
    Q_EMIT dataChanged(row, row, {Qt::DisplayRole});
}

void SiteResults::showOutcomes(const QString &root, const std::vector<ReplaceOutcome> &outcomes)
{
    reset(root, Checks::None);
    beginInsertRows({}, 0, int(outcomes.size()) - 1);
    for (const ReplaceOutcome &outcome : outcomes) {
        File file;
        // Such a file has no hits, so its row shows path and outcome without a count, a check box
        // or children.
        file.hits.path = outcome.path;
        file.outcome = outcomeText(outcome);
        files_.push_back(std::move(file));
    }
    endInsertRows();
}

std::vector<TextMatch> SiteResults::checkedMatches(qsizetype index) const
{
    const File &file = files_[std::size_t(index)];
    std::vector<TextMatch> matches;
    // `checked` runs parallel to the hits, so the matches come out in the order they were found,
    // as a replace needs them.
    for (std::size_t i = 0; i < file.hits.hits.size(); ++i) {
        if (file.checked[i])
            matches.push_back(file.hits.hits[i].match);
    }
    return matches;
}

qsizetype SiteResults::checkedCount() const
{
    qsizetype count = 0;
    // Counting the value 1 is enough, as add and setData store nothing but 0 and 1.
    for (const File &file : files_)
        count += std::count(file.checked.begin(), file.checked.end(), 1);
    return count;
}

std::pair<qsizetype, qsizetype> SiteResults::place(const QModelIndex &index) const
{
    if (!index.isValid())
        return {-1, -1};
    if (index.internalId() == 0)
        return {index.row(), -1};
    // Id 3 in row 4 is the fifth hit of the third file: {2, 4}. A file row gives -1 for the hit,
    // an invalid index -1 for both.
    return {qsizetype(index.internalId()) - 1, index.row()};
}

QModelIndex SiteResults::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column != 0)
        return {};
    if (!parent.isValid())
        return row < int(files_.size()) ? createIndex(row, column, quintptr(0)) : QModelIndex();
    // A parent with an id other than 0 is a hit, and hits have no children.
    if (parent.internalId() != 0 || row >= int(files_[std::size_t(parent.row())].hits.hits.size()))
        return {};
    // The added one keeps the first file's hits apart from file rows, whose id is 0.
    return createIndex(row, column, quintptr(parent.row()) + 1);
}

QModelIndex SiteResults::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    // Undoes the plus one: a hit with id 3 belongs to file row 2.
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int SiteResults::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(files_.size());
    if (parent.internalId() != 0)
        return 0;
    return int(files_[std::size_t(parent.row())].hits.hits.size());
}

int SiteResults::columnCount(const QModelIndex &) const
{
    return 1;
}

QString SiteResults::shownPath(const QString &path) const
{
    // The slash is part of the test: with root "/srv/site", "/srv/site/a.html" shows as "a.html"
    // while "/srv/site2/a.html" stays whole.
    if (path.startsWith(root_ + u'/'))
        return path.mid(root_.size() + 1);
    return path;
}

Qt::CheckState SiteResults::fileCheck(const File &file) const
{
    const auto checked = std::count(file.checked.begin(), file.checked.end(), 1);
    // Tested first, so that a file without hits is unchecked and not taken as fully checked.
    if (checked == 0)
        return Qt::Unchecked;
    return checked == qsizetype(file.checked.size()) ? Qt::Checked : Qt::PartiallyChecked;
}

QVariant SiteResults::data(const QModelIndex &index, int role) const
{
    const auto [fileIndex, hitIndex] = place(index);
    if (fileIndex < 0)
        return {};
    const File &file = files_[std::size_t(fileIndex)];
    if (hitIndex < 0) {
        if (role == Qt::DisplayRole) {
            // Put together as path, count and outcome, for example "a.html (3): 3 replaced".
            QString text = shownPath(file.hits.path);
            if (!file.hits.hits.empty())
                text += QStringLiteral(" (%1)").arg(file.hits.hits.size());
            if (!file.outcome.isEmpty())
                text += QStringLiteral(": ") + file.outcome;
            return text;
        }
        if (role == Qt::ToolTipRole)
            return file.hits.path;
        if (role == Qt::CheckStateRole && checks_ == Checks::Checkable && !file.hits.hits.empty())
            return fileCheck(file);
        return {};
    }
    const SiteHit &hit = file.hits.hits[std::size_t(hitIndex)];
    switch (role) {
    case Qt::DisplayRole:
        return QStringLiteral("%1:%2  %3").arg(QString::number(hit.line), QString::number(hit.column), hit.lineText);
    case MarkRole: {
        const qsizetype prefix =
            QStringLiteral("%1:%2  ").arg(QString::number(hit.line), QString::number(hit.column)).size();
        // The point is only a pair here: x is the mark's start, y its length.
        return QPoint(int(prefix + hit.markStart), int(hit.markLength));
    }
    case ReplacementRole:
        return checks_ == Checks::Checkable ? QVariant(hit.replacementText) : QVariant();
    case Qt::CheckStateRole:
        if (checks_ == Checks::Checkable)
            return file.checked[std::size_t(hitIndex)] ? Qt::Checked : Qt::Unchecked;
        return {};
    default:
        return {};
    }
}

bool SiteResults::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const auto [fileIndex, hitIndex] = place(index);
    if (fileIndex < 0 || role != Qt::CheckStateRole || checks_ != Checks::Checkable)
        return false;
    File &file = files_[std::size_t(fileIndex)];
    // Partially checked counts as on too.
    const char on = value.value<Qt::CheckState>() != Qt::Unchecked;
    const QModelIndex fileRow = this->index(int(fileIndex), 0);
    if (hitIndex < 0) {
        // A check on a file row goes to its hits; the file's own state is not stored but worked
        // out by fileCheck.
        std::fill(file.checked.begin(), file.checked.end(), on);
        if (!file.checked.empty())
            Q_EMIT dataChanged(this->index(0, 0, fileRow), this->index(int(file.checked.size()) - 1, 0, fileRow),
                               {Qt::CheckStateRole});
    } else {
        file.checked[std::size_t(hitIndex)] = on;
        Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    }
    // Sent for a single hit as well, since that may turn the file's box to or from partly checked.
    Q_EMIT dataChanged(fileRow, fileRow, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags SiteResults::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A file row counts its hits and a hit row counts as 1, so only a file without hits comes to 0
    // and gets no check box.
    if (checks_ == Checks::Checkable && rowCount(index) + (index.internalId() != 0) > 0)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}
