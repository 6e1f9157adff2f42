#pragma once

#include "filewatch.h"
#include "menumerge.h"
#include "menurequest.h"
#include "prompts.h"
#include "textdocument.h"
#include "wrap.h"

#include <QList>
#include <QString>
#include <QWidget>

class DocumentJournal;
class Editor;
class EncodingMenus;
class OrphanJournal;
class FrameCommands;
class LivePreview;
class MarkupCommands;
class QAction;
class QMenu;
class QSplitter;
class QTimer;
class QToolBar;
class QToolButton;
class SearchCommands;

// A document window: one HTML file as plain text, with its menus (merged into
// the frame's bar while it is active), its context menu and its toolbar. It
// owns the document; the editor, the bars and the journal observe it.
class TDocWindow : public QWidget {
    Q_OBJECT
public:
    explicit TDocWindow(FrameCommands &frame, QWidget *parent = nullptr);
    ~TDocWindow() override;

    // Binds the window to `path` and loads it; a file that cannot be read
    // leaves the text as it was and raises "Cannot open file". A save then
    // asks before it replaces that file, and one whose name cannot reach it
    // (not valid UTF-8) goes through Save As.
    void OpenFile(const QString &path);
    // Binds the window to a file that does not exist yet: the skeleton stays,
    // unmodified, and the first Save creates the file.
    void nameNewFile(const QString &path);
    // Shows the text a journal left by a program that is gone holds, as a
    // modified document under its file's name; the journal goes on from there.
    void recover(OrphanJournal &&orphan);
    void Save1Click();
    void Saveas1Click();
    void Close1Click();
    // May the window close? Asks to save changes first.
    void FormCloseQuery(bool &canClose);

    void Cut1Click();
    void Copy1Click();
    void Paste1Click();
    void Delete1Click();
    void Selectall1Click();
    void undoClick();
    void redoClick();
    // Refreshes the enabled state of the Edit and context menus' items.
    void Edit1Click();
    // Refreshes the enabled state of the toolbar's editing buttons.
    void Timer1Timer();
    void Wordwrap1Click();
    void syntaxColoursClick();
    void lineNumbersClick();
    // Opens or closes the rendered page beside the source.
    void livePreviewClick();
    void Print1Click();
    void Printersetup1Click();
    void Col1Click();
    // Shows the text in the web browser, through the preview file.
    void SpeedButton8Click();
    // Puts the code on the clipboard, replacing what was there, and pastes it
    // at the caret.
    void PasteColourCode(const QString &code);
    void Is1Click();
    void Ds1Click();
    // The size counter Is1Click and Ds1Click step, and the word wrap with
    // its menu item, as a session brings them back.
    int fontSize() const { return fontSize_; }
    void setFontSize(int points);
    void setWordWrap(Wrap wrap);

    // Reads the file again in `encoding`; asks first when that would lose
    // changes.
    void reopenWithEncoding(const QByteArray &encoding);
    // Saves the text in `encoding`, which it is then edited in; asks first
    // when characters the encoding cannot hold would become references.
    void saveWithEncoding(const QByteArray &encoding, bool bom);
    QString fileName() const { return FileName; }
    Editor *editor() const { return Editor1; }
    // For the frame's tools that read or replace in every open document.
    TextDocument &document() { return document_; }
    SearchCommands *searchCommands() const { return search_; }
    MarkupCommands *markupCommands() const { return markup_; }
    EncodingMenus *encodingMenus() const { return encodingMenus_; }
    // The top-level menus with their merge groups, for the frame's bar.
    QList<MenuEntry> menus() const;
    QMenu *contextMenu() const { return PopupMenu1; }

    static constexpr char16_t kUntitled[] = u"Untitled";

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    enum class SaveOutcome { Saved, Cancelled };
    // What the window holds of its file. Read: its text was loaded from it
    // or saved to it, or the file did not exist.
    enum class FileState { Read, Refused, NameUnreachable };

    void FormCreate();
    void createActions();
    void createMenus();
    void createToolBar();
    void createLayout();
    void createTimer();
    void connectCommands();
    void armTimer();
    void showContextMenu(const QPoint &globalPos, MenuRequest request);
    QToolButton *addToolButton(const QString &name, int left, const QString &toolTip, const QIcon &icon);
    // Reads `path` in `encoding`, or the one its bytes declare or fit.
    void loadFile(const QString &path, QByteArrayView encoding);
    SaveOutcome save();
    SaveOutcome saveAs();
    void setFileName(const QString &path);
    // The caption, with a "*" after it while the text has unsaved changes.
    void updateCaption();
    // The text's file and the version of it the text was loaded from or
    // saved to, for the journal and the watch.
    void knowFile(const FileIdentity &file);
    void fileChangedOnDisk(FileWatch::Change change);
    // What to ask before a save writes over the file as it is on disk now;
    // empty when the window's text came from that very file.
    QString saveOverQuestion() const;

    FrameCommands &frame_;
    QString FileName;
    QString caption_;
    FileState fileState_ = FileState::Read;
    // The size the program counts; the editor shows it within its bounds.
    int fontSize_ = 8;
    FileDialogMemory saveDialogMemory_;

    // Made before the children that observe it, and destroyed after them.
    TextDocument document_;
    Editor *Editor1 = nullptr;
    SearchCommands *search_ = nullptr;
    MarkupCommands *markup_ = nullptr;
    EncodingMenus *encodingMenus_ = nullptr;
    DocumentJournal *journal_ = nullptr;
    FileWatch *fileWatch_ = nullptr;
    DiskChangeBar *diskChangeBar_ = nullptr;
    QSplitter *splitter_ = nullptr;
    LivePreview *preview_ = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QTimer *Timer1 = nullptr;
    QMenu *File1 = nullptr;
    QMenu *Edit1 = nullptr;
    QMenu *Character1 = nullptr;
    QMenu *PopupMenu1 = nullptr;

    QAction *New1 = nullptr;
    QAction *Open1 = nullptr;
    QAction *Close1 = nullptr;
    QAction *Save1 = nullptr;
    QAction *Saveas1 = nullptr;
    QAction *Print1 = nullptr;
    QAction *Printersetup1 = nullptr;
    QAction *Preview1 = nullptr;
    QAction *Exit1 = nullptr;
    QAction *Cut1 = nullptr;
    QAction *Copy1 = nullptr;
    QAction *Paste1 = nullptr;
    QAction *Delete1 = nullptr;
    QAction *Selectall1 = nullptr;
    QAction *undo_ = nullptr;
    QAction *redo_ = nullptr;
    QAction *Wordwrap1 = nullptr;
    QAction *Is1 = nullptr;
    QAction *Ds1 = nullptr;
    QAction *syntaxColours_ = nullptr;
    QAction *lineNumbers_ = nullptr;
    QAction *livePreview_ = nullptr;
    QAction *Cut2 = nullptr;
    QAction *Copy2 = nullptr;
    QAction *Paste2 = nullptr;
    QAction *Delete2 = nullptr;

    QToolButton *SpeedButton1 = nullptr;
    QToolButton *SpeedButton2 = nullptr;
    QToolButton *SpeedButton3 = nullptr;
    QToolButton *SpeedButton6 = nullptr;
    QToolButton *SpeedButton7 = nullptr;
    QToolButton *Cut3 = nullptr;
    QToolButton *Copy3 = nullptr;
    QToolButton *Paste3 = nullptr;
    QToolButton *Delete3 = nullptr;
    QToolButton *SpeedButton4 = nullptr;
    QToolButton *SpeedButton5 = nullptr;
    QToolButton *Col1 = nullptr;
    QToolButton *SpeedButton8 = nullptr;
};
