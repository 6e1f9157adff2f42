#pragma once

#include "sitereplace.h"
#include "sitesearch.h"

#include <QAbstractItemModel>

#include <vector>

// The results of a search in files as a tree: each file with matches, its
// matches under it ("12:5" and the line, the match marked). For a replace
// every match and file is checkable, all checked at first; after the
// replace each file shows its outcome.
class SiteResults : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        // Of a match: the mark within the line, as a QPoint(start, length).
        MarkRole = Qt::UserRole + 1,
        // Of a match: what it becomes in a replace.
        ReplacementRole,
    };
    enum class Checks { None, Checkable };

    explicit SiteResults(QObject *parent = nullptr);

    // Empties the list; `checks` for the results to come, under `root`.
    void reset(const QString &root, Checks checks);
    void add(std::vector<SiteFileHits> files);
    // The outcome of a replace, shown on its file's row.
    void setOutcome(qsizetype file, const ReplaceOutcome &outcome);
    // Rows of outcomes alone (an undo's): the list is emptied first.
    void showOutcomes(const QString &root, const std::vector<ReplaceOutcome> &outcomes);

    qsizetype fileCount() const { return qsizetype(files_.size()); }
    const SiteFileHits &file(qsizetype index) const { return files_[std::size_t(index)].hits; }
    // The matches of the file that are checked, in order.
    std::vector<TextMatch> checkedMatches(qsizetype index) const;
    qsizetype checkedCount() const;
    // For an index: its file, and its match or -1 for the file's row.
    std::pair<qsizetype, qsizetype> place(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct File {
        SiteFileHits hits;
        std::vector<char> checked;
        QString outcome;
    };
    // A file row's internal id is 0, a match's its file's number + 1.
    QString shownPath(const QString &path) const;
    Qt::CheckState fileCheck(const File &file) const;

    QString root_;
    Checks checks_ = Checks::None;
    std::vector<File> files_;
};
