#pragma once

#include "framecommands.h"
#include "framedocuments.h"
#include "prompts.h"
#include "searchterms.h"
#include "shortcutrouter.h"

#include <QMainWindow>
#include <QPointer>

class QMdiArea;
class QMdiSubWindow;
class QMenu;
class DocumentStatus;
class SiteMenu;
class TAboutBox;
class TColour;
class TDocWindow;

// The frame: the main window holding the document windows.
class TMainFrame : public QMainWindow, public FrameCommands {
    Q_OBJECT
public:
    explicit TMainFrame(QWidget *parent = nullptr);
    ~TMainFrame() override;

    void New1Click() override;
    void Open1Click() override;
    void Exit1Click() override;
    void showColourMixer() override;
    SearchTerms &searchTerms() override { return searchTerms_; }
    void Tile1Click();
    void Cascade1Click();
    void Arrangeicons1Click();
    // Shows the About box and disables the frame until the box closes.
    void About1Click();

    // The program's single windows, created after the frame.
    void setAboutBox(TAboutBox *aboutBox) { aboutBox_ = aboutBox; }
    void setColourMixer(TColour *colour) { colour_ = colour; }
    // The mixer's OK: the code goes into the document the user works in; with
    // no document open it is only put on the clipboard.
    void deliverColourCode(const QString &code);

    // Opens each file in a new document window, as Open does; a file that
    // cannot be read shows its error and the others still open. A path where
    // nothing exists yet becomes a new document by that name, which its first
    // Save creates.
    void openFiles(const QStringList &paths);
    // Activates the window that has `path`, or opens it in a new one.
    void showFile(const QString &path);

    // Creates a document window inside the frame, maximised and active.
    TDocWindow *createDocWindow();
    // The document window the user works in; stays set while another window
    // of the program (a dialog) has the focus.
    TDocWindow *activeDocWindow() const;
    QList<TDocWindow *> docWindows() const;
    QMdiArea *mdiArea() const { return MdiArea; }
    SiteMenu *site() const { return site_; }
    // While the About box is up the frame, its menus and its documents take
    // no input; the program's other windows and the frame's close stay usable.
    void setFrameEnabled(bool enabled);
    // The menus a key pressed in `focus` may go to, as the shortcut router
    // sees them at that moment.
    KeyScene keyScene(QWidget *focus) const;

Q_SIGNALS:
    // The frame has closed: the program ends, even while the About box is up.
    void frameClosed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void createActions();
    void createMenus();
    void createMdiKeys();
    void mergeDocumentMenus();
    void updateWindowList();
    // "Orvane HTML ", naming the document while it is maximised.
    QString caption() const;
    void updateCaption();
    // The status bar tells of the active document, or of nothing.
    void followActiveDocument();
    // Puts the active document window in front of the others.
    void raiseActiveDocument();
    // The folder pane marks the files open, and those modified.
    void tellSiteOfDocuments();
    // At Exit: the session for the next start, or none when it is not asked for.
    void keepSession();

    QMdiArea *MdiArea = nullptr;
    QPointer<QMdiSubWindow> activeSubWindow_;
    DocumentStatus *status_ = nullptr;
    FileDialogMemory openDialogMemory_;
    TAboutBox *aboutBox_ = nullptr;
    TColour *colour_ = nullptr;
    SearchTerms searchTerms_;
    SiteMenu *site_ = nullptr;
    FrameDocuments siteDocuments_{*this};
    bool frameEnabled_ = true;

    QMenu *File1 = nullptr;
    QMenu *Window1 = nullptr;
    QMenu *mdiKeys_ = nullptr;
    QAction *New1 = nullptr;
    QAction *Open1 = nullptr;
    QAction *Exit1 = nullptr;
    QAction *Tile1 = nullptr;
    QAction *Cascade1 = nullptr;
    QAction *Arrangeicons1 = nullptr;
    QAction *About1 = nullptr;
    QList<QAction *> windowListActions_;
};
