/*
 * Turns the frame's open documents into a Session and a Session back into windows. Restoring has
 * two stages: restoreFrame sets the frame's geometry before it is first shown, and reopenSession
 * later brings back the folder, the pane layout and the documents. reopenSession first opens the
 * files, then places the windows, then scrolls, because each step disturbs or depends on the one
 * before. Along the way it builds a second Session of what still exists, which replaces the stored
 * one if something has gone.
 */
#include "sessionstart.h"

#include "application.h"
#include "editor.h"
#include "messages.h"
#include "prompts.h"
#include "folderpane.h"
#include "sitemenu.h"
#include "tdocwindow.h"
#include "tmainframe.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QHash>

#include <algorithm>

namespace {

// Null when the document's parent is not an MDI subwindow, so callers test the result.
QMdiSubWindow *windowOf(const TDocWindow *doc)
{
    return qobject_cast<QMdiSubWindow *>(doc->parentWidget());
}

void place(QMdiSubWindow *window, const SessionDocument &document)
{
    switch (document.show) {
    case WindowShow::Maximized:
        window->showMaximized();
        break;
    case WindowShow::Minimized:
        window->showMinimized();
        break;
    case WindowShow::Normal:
        window->showNormal();
        // sessionOf records a geometry only for a window in its normal state; without one the
        // window keeps the place the MDI area gave it.
        if (document.geometry.isValid())
            window->setGeometry(document.geometry);
        break;
    }
}

} // namespace

Session sessionOf(const TMainFrame &frame)
{
    Session session;
    session.folder = frame.site()->folder();
    const TDocWindow *active = frame.activeDocWindow();
    for (const TDocWindow *doc : frame.docWindows()) {
        // An untitled document has no path to reopen it from.
        if (doc->fileName() == QString::fromUtf16(TDocWindow::kUntitled))
            continue;
        SessionDocument document;
        document.path = doc->fileName();
        document.selectionStart = doc->editor()->selectionStart();
        document.selectionLength = doc->editor()->selectionLength();
        document.top = doc->editor()->topCharacter();
        document.wrap = doc->editor()->wordWrap();
        document.fontSize = doc->fontSize();
        if (const QMdiSubWindow *window = windowOf(doc)) {
            if (window->isMinimized()) {
                document.show = WindowShow::Minimized;
            } else if (window->isMaximized()) {
                document.show = WindowShow::Maximized;
            } else {
                document.show = WindowShow::Normal;
                document.geometry = window->geometry();
            }
        }
        // The index counts saved documents, not windows, and is taken just before the push. With
        // an untitled window, a and b open and b active, it is 1.
        if (doc == active)
            session.active = int(session.documents.size());
        session.documents.push_back(document);
    }
    session.frameGeometry = frame.saveGeometry();
    session.frameState = frame.saveState();
    return session;
}

void restoreFrame(TMainFrame &frame, const Session &session)
{
    // Empty when no session was read; the frame then keeps its default size.
    if (!session.frameGeometry.isEmpty())
        frame.restoreGeometry(session.frameGeometry);
}

void reopenSession(TMainFrame &frame, const Session &session)
{
    // Documents already open, for instance recovered ones, are found here and not opened again
    // over their text. Files opened below are added, so a path listed twice gets one window.
    QHash<QString, QMdiSubWindow *> open;
    for (const TDocWindow *doc : frame.docWindows())
        open.insert(doc->fileName(), windowOf(doc));
    Session kept;
    kept.frameGeometry = session.frameGeometry;
    kept.frameState = session.frameState;
    kept.folder = QFileInfo(session.folder).isDir() ? session.folder : QString();
    QStringList gone;
    if (!session.folder.isEmpty()) {
        if (QFileInfo(session.folder).isDir())
            frame.site()->openFolder(session.folder);
        else
            gone.append(session.folder);
    }
    // The pane's side and width; it shows, as the menu says, while a folder
    // is open in it.
    if (!session.frameState.isEmpty()) {
        // restoreState also brings back whether the pane was visible, so setVisible has to come
        // after it.
        frame.restoreState(session.frameState);
        frame.site()->folderPane()->setVisible(!frame.site()->folder().isEmpty());
    }
    // The pointers lead into session.documents, which must not change while this list is in use.
    std::vector<std::pair<QMdiSubWindow *, const SessionDocument *>> reopened;
    QMdiSubWindow *active = nullptr;
    for (std::size_t i = 0; i < session.documents.size(); ++i) {
        const SessionDocument &document = session.documents[i];
        const QFileInfo file(document.path);
        // exists() follows links and is false for a dangling one. Such a link is not counted as
        // gone: it goes on to OpenFile like a file that is there.
        if (!file.exists() && !file.isSymLink()) {
            gone.append(document.path);
            continue;
        }
        // Renumbered for the entries dropped so far: if the active index is 2 and document 0 is
        // gone, it becomes 1.
        if (int(i) == session.active)
            kept.active = int(kept.documents.size());
        kept.documents.push_back(document);
        // This window can still become the active one, but it is not added to reopened, so its
        // size, selection and scroll position stay as they are.
        if (QMdiSubWindow *window = open.value(document.path)) {
            if (int(i) == session.active)
                active = window;
            continue;
        }
        TDocWindow *doc = frame.createDocWindow();
        doc->setFontSize(document.fontSize);
        doc->setWordWrap(document.wrap);
        // One that cannot be read says so and keeps its window, as Open does.
        if (guardedCall([&] { doc->OpenFile(document.path); }))
            doc->editor()->select(document.selectionStart, document.selectionLength);
        open.insert(document.path, windowOf(doc));
        if (QMdiSubWindow *window = windowOf(doc)) {
            reopened.emplace_back(window, &document);
            if (int(i) == session.active)
                active = window;
        }
    }
    // Activating a window maximises it while the one before is maximised,
    // and showing one restores a minimised one: the minimised go last, then
    // the active one.
    std::stable_partition(reopened.begin(), reopened.end(),
                          [](const auto &entry) { return entry.second->show != WindowShow::Minimized; });
    // With a minimised, b normal and c maximised and active, the order is b, a, then c below.
    for (const auto &[window, document] : reopened) {
        if (window != active)
            place(window, *document);
    }
    if (active) {
        frame.mdiArea()->setActiveSubWindow(active);
        for (const auto &[window, document] : reopened) {
            if (window == active)
                place(window, *document);
        }
        active->widget()->setFocus();
    }
    // Last, with each window laid out at its size: the rows depend on the
    // width, and how far down the view can go on its height.
    QCoreApplication::sendPostedEvents();
    for (const auto &[window, document] : reopened)
        qobject_cast<TDocWindow *>(window->widget())->editor()->scrollToCharacter(document->top);
    // The start-up window is not created when the session lists documents, so if none of them came
    // back the frame would be left without one.
    if (frame.docWindows().isEmpty())
        frame.createDocWindow();
    if (!gone.isEmpty()) {
        // Written before the box is shown, so the missing paths are already dropped from the
        // stored session while the user reads it, and the next start does not report them again.
        writeSession(kept);
        Prompts::instance().showError(Messages::errorBoxText(Messages::sessionFilesGone()), gone.join(u'\n'));
    }
}
