#pragma once

#include "textdocument.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class Editor;
class LivePreviewPane;
class QSplitter;
class QTimer;
class QWidget;

// A document window's live preview: the rendered page beside the source, in
// the window's splitter, following the text as it is typed and the caret as
// it moves. The web engine comes in a plugin, loaded when a pane first opens,
// so a window that never opens one costs nothing more.
class LivePreview : public QObject, private DocumentObserver {
    Q_OBJECT
public:
    // `documentPath` gives the document's file, empty while it has none.
    LivePreview(TextDocument &document, Editor &editor, QSplitter &splitter, std::function<QString()> documentPath,
                QObject *parent);
    ~LivePreview() override;

    bool isOpen() const { return pane_ != nullptr; }
    // Opening raises UserError when the plugin or its web engine cannot be
    // loaded; nothing else changes then.
    void setOpen(bool open);
    // The document's file changed name: its folder's files are others.
    void documentRenamed() { scheduleUpdate(); }

    // How long after the last edit the pane loads the page again: longer for
    // big pages, whose every load costs more than a keystroke does.
    static int updateDelay(qsizetype size);
    // However fast the keys come, the pane follows at least this often (or
    // four times the delay, for a big page).
    static constexpr int kLongestWait = 150;
    // Above this size the pane does not follow the caret: finding its element
    // reads the text up to it.
    static constexpr qsizetype kFollowLimit = qsizetype(8) << 20;
    // Where the plugin is looked for instead of beside the program (tests).
    static void setPluginPath(const QString &path);

private:
    void aboutToChange(qsizetype position, qsizetype removedLength) override;
    void changed(const DocumentChange &change) override;
    void reset() override;
    void scheduleUpdate();
    void followCaret();

    TextDocument &document_;
    Editor &editor_;
    QSplitter &splitter_;
    std::function<QString()> documentPath_;
    LivePreviewPane *pane_ = nullptr;
    QWidget *paneWidget_ = nullptr;
    QTimer *updateTimer_ = nullptr;
    QTimer *followTimer_ = nullptr;
    // Since the first edit the pane has not shown yet.
    QElapsedTimer waiting_;
};
