#pragma once

#include "journal.h"

#include <QFileSystemWatcher>
#include <QFrame>
#include <QTimer>

#include <optional>

class QLabel;
class QPushButton;

// Watches a document's file for other programs' changes. The folder is
// watched too, since a program that replaces the file (write a new one,
// rename it over) leaves the old watch on a file that is gone. A burst of
// changes is told once, after it settles, and only when the file is no
// longer the version the window knows.
class FileWatch : public QObject {
    Q_OBJECT
public:
    // BecameLink: a symbolic link stands where the known regular file was.
    enum class Change { Changed, Gone, BecameLink };

    explicit FileWatch(QObject *parent = nullptr);
    // Watches `path` (nothing when empty), known as `known`.
    void watch(const QString &path, const FileIdentity &known);
    // The version the window's text was loaded from or saved to.
    void setKnown(const FileIdentity &known);
    const FileIdentity &known() const { return known_; }
    // How the file differs from the known version now, if it does.
    std::optional<Change> changeSinceKnown() const;
    bool changedSinceKnown() const { return changeSinceKnown().has_value(); }

Q_SIGNALS:
    void changedOnDisk(FileWatch::Change change);

private:
    void rearm();
    void settle();

    QFileSystemWatcher watcher_;
    QTimer settle_;
    QString path_;
    FileIdentity known_;
    // Whether the path itself was a symbolic link when the known version was
    // taken.
    bool knownLink_ = false;
    // The last version told of, so that one change shows one bar.
    FileIdentity told_;
};

// The bar at the top of a document window saying its file changed on disk.
class DiskChangeBar : public QFrame {
    Q_OBJECT
public:
    explicit DiskChangeBar(QWidget *parent = nullptr);
    void showChange(FileWatch::Change change, const QString &fileName);

Q_SIGNALS:
    void reloadClicked();
    void keepClicked();

private:
    QLabel *text_;
    QPushButton *reload_;
    QPushButton *keep_;
};
