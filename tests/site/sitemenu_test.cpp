/*
 * Drives whole main frames, with documents, menus and files on disk, to check the Site menu's
 * recent files and the keeping and reopening of sessions. SiteFixture shows a frame over a
 * settings folder of its own and answers prompts from a script. The session tests capture one
 * frame with sessionOf(), replay the result in a second with reopenSession() and compare the two.
 * Where the frame's own place matters, restoreFrame() comes before the second frame is shown. The
 * last tests have a forked child leave a journal, then run offerRecovery() before the session is
 * reopened.
 */
#include "configfolder.h"
#include "editor.h"
#include "editorprobe.h"
#include "editorview.h"
#include "folderpane.h"
#include "journal.h"
#include "messages.h"
#include "recovery.h"
#include "recentlist.h"
#include "scriptedprompts.h"
#include "session.h"
#include "sessionprint.h"
#include "sessionstart.h"
#include "sitemenu.h"
#include "tdocwindow.h"
#include "testsupport.h"
#include "tmainframe.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QStringList itemTexts(const QMenu *menu)
{
    QStringList items;
    for (const QAction *action : menu->actions())
        items.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return items;
}

// A document of a session, maximised, its caret at the start.
SessionDocument named(const QString &path)
{
    SessionDocument document;
    document.path = path;
    return document;
}

// Window state and geometry belong to the QMdiSubWindow around a document, not to the document's
// widget. The result is null if the parent is of another class.
QMdiSubWindow *windowOf(const TDocWindow *doc)
{
    return qobject_cast<QMdiSubWindow *>(doc->parentWidget());
}

// Members are destroyed from the bottom up, so the frame goes first, while the prompts, files and
// settings folder it was working with still exist. Tests that need another program start replace
// frame or build a second TMainFrame beside it.
class SiteFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = std::make_unique<TMainFrame>();
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }

    QString file(const QString &name, const QByteArray &bytes = "<p>x</p>\n")
    {
        const QString path = dir.filePath(name);
        writeBytes(path, bytes);
        return path;
    }
    QStringList barCaptions() const
    {
        QStringList captions;
        for (const QAction *action : frame->menuBar()->actions())
            captions.append(action->text());
        return captions;
    }
    QMenu *siteMenu() const { return frame->findChild<QMenu *>(QStringLiteral("Site1")); }
    // Each call has the menu filled afresh, so an index into its actions() fits the stored list at
    // that moment. After a change, call it again rather than keep an action.
    QMenu *recentFiles() const
    {
        // Filled as the Site menu is about to show.
        Q_EMIT siteMenu()->aboutToShow();
        return frame->findChild<QMenu *>(QStringLiteral("recentFiles"));
    }
    QAction *reopenSwitch() const { return frame->findChild<QAction *>(QStringLiteral("reopenSession")); }
    QStringList recentFileEntries() const { return RecentList(QStringLiteral("recent/files")).entries(); }
    QList<QString> openFileNames() const
    {
        QList<QString> names;
        for (const TDocWindow *doc : frame->docWindows())
            names.append(doc->fileName());
        return names;
    }
    // Objects passed to deleteLater() go only when their deferred delete is delivered, and a test
    // body runs no event loop to do that. Without this call a closed document could still be
    // counted in the window list and the menu bar.
    void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    ConfigFolder config;
    ScriptedPrompts prompts;
    QTemporaryDir dir;
    std::unique_ptr<TMainFrame> frame;
};

TEST_F(SiteFixture, StandsBetweenTheDocumentsMenusAndWindowWithAndWithoutADocument)
{
    EXPECT_EQ(barCaptions(), QStringList({"&File", "&Site", "&Window", "&About"}));
    TDocWindow *doc = frame->createDocWindow();
    EXPECT_EQ(barCaptions(), QStringList({"&File", "&Edit", "&Text", "&Search", "&Markup", "&Site", "&Window", "&About"}));
    EXPECT_EQ(frame->menuBar()->actions()[5]->menu(), siteMenu());
    doc->Close1Click();
    flushDeletes();
    EXPECT_EQ(barCaptions(), QStringList({"&File", "&Site", "&Window", "&About"}));

    EXPECT_EQ(itemTexts(siteMenu()),
              QStringList({"Open folder...", "Folder pane", "-", "Find in files...", "Replace in files...",
                           "Undo replace in files", "-", "Recent files", "Recent folders", "-",
                           "Reopen last session at start"}));
    EXPECT_TRUE(reopenSwitch()->isCheckable());
    EXPECT_FALSE(reopenSwitch()->isChecked());
    // Nothing opened yet: nothing to choose from.
    EXPECT_FALSE(recentFiles()->menuAction()->isEnabled());
}

TEST_F(SiteFixture, FilesOpenedThroughOpenTheCommandLineAndADropComeFirst)
{
    const QString a = file(QStringLiteral("a.html"));
    const QString b = file(QStringLiteral("b & c.html"));
    const QString dropped = file(QStringLiteral("dropped.css"));
    frame->openFiles({a});
    prompts.openAnswers = {b};
    frame->Open1Click();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(dropped)});
    // The drop follows an enter event, as in a real drag. sendEvent() returns only when the event
    // has been handled, so the mime data can live on the stack.
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame.get(), &enter);
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame.get(), &drop);
    // A new file by a name that is not there yet, and a file that cannot be
    // read, are not recent files.
    frame->openFiles({dir.filePath(QStringLiteral("new.html"))});
    const QString folder = dir.filePath(QStringLiteral("folder.html"));
    // A directory exists under this name but can't be read as a file, whatever rights the test
    // runs with.
    ASSERT_TRUE(QDir().mkdir(folder));
    frame->openFiles({folder});

    EXPECT_EQ(recentFileEntries(), QStringList({dropped, b, a}));
    EXPECT_TRUE(recentFiles()->menuAction()->isEnabled());
    // A single & in a menu text marks the shortcut key, as before the numbers here. The one that
    // belongs to the file name has to be doubled to show as itself.
    EXPECT_EQ(itemTexts(recentFiles()),
              QStringList({"&1 " + dropped, "&2 " + dir.filePath(QStringLiteral("b && c.html")), "&3 " + a}));
}

TEST_F(SiteFixture, AnEntryActivatesItsOpenWindowOrOpensTheFile)
{
    const QString a = file(QStringLiteral("a.html"));
    const QString b = file(QStringLiteral("b.html"));
    frame->openFiles({a, b});
    TDocWindow *first = frame->docWindows().first();
    ASSERT_EQ(first->fileName(), a);

    recentFiles()->actions()[1]->trigger();  // a, opened before b
    EXPECT_EQ(frame->docWindows().size(), 2);
    EXPECT_EQ(frame->activeDocWindow(), first);
    EXPECT_EQ(recentFileEntries(), QStringList({a, b}));

    first->Close1Click();
    flushDeletes();
    // Having been chosen last, a is now entry 0. Its window is gone, so the file is opened again
    // and its new window comes after b's.
    recentFiles()->actions()[0]->trigger();
    EXPECT_EQ(openFileNames(), QList<QString>({b, a}));
    EXPECT_EQ(frame->activeDocWindow()->fileName(), a);
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST_F(SiteFixture, AnEntryThatIsGoneSaysSoAndIsDropped)
{
    const QString a = file(QStringLiteral("a.html"));
    const QString gone = file(QStringLiteral("gone.html"));
    frame->openFiles({a, gone});
    // With its window still open, an entry would only activate that window and the missing file
    // would go unnoticed.
    for (TDocWindow *doc : frame->docWindows())
        doc->Close1Click();
    flushDeletes();
    ASSERT_TRUE(QFile::remove(gone));

    // The missing file was opened last, so it is entry 0. Choosing it must name it in the error,
    // open no window and take it out of the stored list as well as the menu.
    recentFiles()->actions()[0]->trigger();
    EXPECT_EQ(prompts.errors, QStringList{Messages::errorBoxText(Messages::recentGone(gone))});
    EXPECT_TRUE(frame->docWindows().isEmpty());
    EXPECT_EQ(recentFileEntries(), QStringList{a});
    EXPECT_EQ(itemTexts(recentFiles()), QStringList{"&1 " + a});
}

TEST_F(SiteFixture, TheSwitchIsKeptForTheNextStart)
{
    reopenSwitch()->trigger();
    EXPECT_TRUE(sessionReopensAtStart());
    TMainFrame next;
    EXPECT_TRUE(next.findChild<QAction *>(QStringLiteral("reopenSession"))->isChecked());
}

TEST_F(SiteFixture, ExitKeepsTheSessionOnlyWhenAskedTo)
{
    const QString a = file(QStringLiteral("a.html"));
    frame->openFiles({a});
    frame->createDocWindow();  // untitled: not part of a session
    // With the switch off, exit does more than skip the writing: it removes a session kept
    // earlier, so that a stale one can't be taken for the last.
    ASSERT_TRUE(writeSession(Session{{}, {named(QStringLiteral("/old.html"))}, 0}).status ==
                SaveStatus::Written);
    frame->Exit1Click();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_FALSE(QFile::exists(sessionFilePath()));

    frame = std::make_unique<TMainFrame>();
    frame->show();
    frame->openFiles({a});
    frame->createDocWindow();
    reopenSwitch()->trigger();
    frame->Exit1Click();
    const Session kept = readSession();
    ASSERT_EQ(kept.documents.size(), 1u);
    EXPECT_EQ(kept.documents[0].path, a);
    // The untitled window was the active one at exit but isn't part of the session, so no kept
    // document counts as active.
    EXPECT_EQ(kept.active, -1);
}

TEST_F(SiteFixture, AnExitThatCannotKeepTheSessionSaysSo)
{
    frame->openFiles({file(QStringLiteral("a.html"))});
    reopenSwitch()->trigger();
    // A directory in the file's place makes the write fail. The exit must still run to its end:
    // one error is shown and frameClosed comes exactly once.
    ASSERT_TRUE(QDir().mkpath(sessionFilePath() + QStringLiteral("/x")));
    QSignalSpy closed(frame.get(), &TMainFrame::frameClosed);
    frame->Exit1Click();
    EXPECT_EQ(prompts.errors, QStringList{Messages::errorBoxText(Messages::cannotCreateFile(sessionFilePath()))});
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(SiteFixture, ASessionComesBackWhereTheUserLeftIt)
{
    const QString a = file(QStringLiteral("a.html"), "0123456789\nabcdefghij\n");
    const QString b = file(QStringLiteral("b.css"), "p { color: red }\n");
    const QString c = file(QStringLiteral("c.js"), "let x = 1;\n");
    frame->openFiles({a, b, c});
    const QList<TDocWindow *> docs = frame->docWindows();
    // Character 11 of a is the first of its second line, so 12 and 3 select "bcd". The text of c
    // has 11 characters, so the caret asked for at 100 stops at 11, the value expected below.
    docs[0]->editor()->select(12, 3);
    docs[1]->editor()->select(4, 0);
    docs[2]->editor()->select(100, 0);
    windowOf(docs[0])->showNormal();
    windowOf(docs[0])->setGeometry(20, 30, 300, 200);
    windowOf(docs[2])->showMinimized();
    // Done after the other windows have changed their state, so that none of those changes can
    // take the activation away from b, index 1.
    frame->mdiArea()->setActiveSubWindow(windowOf(docs[1]));
    windowOf(docs[1])->showMaximized();
    const Session session = sessionOf(*frame);
    ASSERT_EQ(session.documents.size(), 3u);
    EXPECT_EQ(session.documents[0], (SessionDocument{a, 12, 3, WindowShow::Normal, QRect(20, 30, 300, 200), 0,
                                                     Wrap::On, SessionDocument::kDefaultFontSize}));
    EXPECT_EQ(session.documents[1].show, WindowShow::Maximized);
    EXPECT_EQ(session.documents[2], (SessionDocument{c, 11, 0, WindowShow::Minimized, QRect(), 0, Wrap::On,
                                                     SessionDocument::kDefaultFontSize}));
    EXPECT_EQ(session.active, 1);

    TMainFrame next;
    next.show();
    reopenSession(next, session);
    const QList<TDocWindow *> back = next.docWindows();
    ASSERT_EQ(back.size(), 3);
    // Only documents and active are compared: next was shown without restoreFrame(), so its frame
    // bytes need not match.
    EXPECT_EQ(sessionOf(next).documents, session.documents);
    EXPECT_EQ(sessionOf(next).active, session.active);
    EXPECT_FALSE(back[0]->editor()->isModified());
    EXPECT_EQ(back[0]->editor()->text(), QStringLiteral("0123456789\nabcdefghij\n"));
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST_F(SiteFixture, FilesGoneAreReportedOnceAndLeftOutOfTheKeptSession)
{
    const QString a = file(QStringLiteral("a.html"));
    const QString gone1 = dir.filePath(QStringLiteral("gone1.html"));
    const QString gone2 = dir.filePath(QStringLiteral("gone2.html"));
    const Session session{dir.path(),
                          {named(gone1), named(a), named(gone2)},
                          1};
    // Stored first because reopenSession() also corrects the kept session. With the two missing
    // files left out, a moves from index 1 to 0, and active has to follow it.
    ASSERT_EQ(writeSession(session).status, SaveStatus::Written);
    reopenSession(*frame, session);
    EXPECT_EQ(openFileNames(), QList<QString>{a});
    EXPECT_EQ(prompts.errors, QStringList{Messages::errorBoxText(Messages::sessionFilesGone())});
    EXPECT_EQ(prompts.lastReason, gone1 + u'\n' + gone2);
    EXPECT_EQ(readSession(), (Session{dir.path(), {named(a)}, 0}));
}

TEST_F(SiteFixture, NothingLeftToReopenLeavesTheSkeletonWindow)
{
    reopenSession(*frame, Session{{}, {named(dir.filePath(QStringLiteral("gone.html")))}, 0});
    ASSERT_EQ(frame->docWindows().size(), 1);
    EXPECT_EQ(frame->docWindows()[0]->fileName(), QString::fromUtf16(TDocWindow::kUntitled));
    EXPECT_FALSE(frame->docWindows()[0]->editor()->isModified());
    EXPECT_EQ(prompts.errors.size(), 1);
}

TEST_F(SiteFixture, ADocumentAlreadyBackFromItsJournalKeepsItsText)
{
    const QString a = file(QStringLiteral("a.html"), "on disk");
    const QString b = file(QStringLiteral("b.html"));
    // As the recovery leaves it: the file's window holding unsaved text.
    frame->openFiles({a});
    TDocWindow *recovered = frame->docWindows()[0];
    QTest::keyClicks(editorView(recovered), QStringLiteral("unsaved "));
    // The window already open on a is used as it is; reading the file again would throw the typed
    // text away. Only b is opened, and a, index 0, ends up active.
    reopenSession(*frame, Session{{}, {named(a), named(b)}, 0});
    EXPECT_EQ(openFileNames(), QList<QString>({a, b}));
    EXPECT_TRUE(recovered->editor()->isModified());
    EXPECT_EQ(recovered->editor()->text(), QStringLiteral("unsaved on disk"));
    EXPECT_EQ(frame->activeDocWindow(), recovered);
}

struct ViewCase {
    const char *name;
    Wrap wrap;
    // Font size clicks: Is1Click for each above 0, Ds1Click below.
    int sizeClicks;
    // How far down the text the scroll bar is moved, in thousandths.
    int scrolled;
};

// SiteFixture is a gtest Test already, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class SessionView : public SiteFixture, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(SessionView, ComesBackScrolledWrappedAndSized)
{
    // Every tenth line long enough to wrap into many rows.
    QByteArray bytes;
    for (int i = 0; i < 400; ++i)
        bytes += "<p>line " + QByteArray::number(i) + "</p>" + QByteArray(i % 10 == 5 ? 3000 : 0, 'x') + '\n';
    frame->openFiles({file(QStringLiteral("long.html"), bytes)});
    TDocWindow *doc = frame->docWindows()[0];
    const ViewCase &view = GetParam();
    if (view.wrap == Wrap::Off)
        doc->Wordwrap1Click();
    for (int i = 0; i < std::abs(view.sizeClicks); ++i)
        view.sizeClicks > 0 ? doc->Is1Click() : doc->Ds1Click();
    // Selected before the scrolling, so that a jump to the caret can't undo the position set next.
    doc->editor()->select(2000, 7);
    QScrollBar *bar = doc->editor()->view()->verticalScrollBar();
    // The product is taken in 64 bits so that a large maximum can't overflow. With a maximum of
    // 1200 and scrolled at 377, 452400 / 1000 gives 452.
    bar->setValue(int(qint64(bar->maximum()) * view.scrolled / 1000));
    QCoreApplication::processEvents();
    const qsizetype top = doc->editor()->topCharacter();
    // Had the text not scrolled at all, 0 would match 0 below and the case would prove nothing.
    if (view.scrolled > 0) {
        EXPECT_GT(top, 0);
    }
    const Session session = sessionOf(*frame);

    TMainFrame next;
    next.show();
    reopenSession(next, session);
    QCoreApplication::processEvents();
    ASSERT_EQ(next.docWindows().size(), 1);
    TDocWindow *back = next.docWindows()[0];
    EXPECT_EQ(back->editor()->topCharacter(), top);
    EXPECT_EQ(back->editor()->wordWrap(), view.wrap);
    EXPECT_EQ(back->findChild<QAction *>(QStringLiteral("Wordwrap1"))->isChecked(), view.wrap == Wrap::On);
    // Each click counts 2, so six clicks down end 12 below the default, which is less than zero. A
    // QFont takes no such point size, so the count and the size in use are compared separately.
    EXPECT_EQ(back->fontSize(), SessionDocument::kDefaultFontSize + 2 * view.sizeClicks);
    EXPECT_EQ(back->editor()->textFont().pointSize(), doc->editor()->textFont().pointSize());
    EXPECT_EQ(back->editor()->selectionStart(), 2000);
    EXPECT_EQ(back->editor()->selectionLength(), 7);
    EXPECT_FALSE(back->editor()->isModified());
}

INSTANTIATE_TEST_SUITE_P(Views, SessionView,
                         ::testing::Values(ViewCase{"AsANewWindow", Wrap::On, 0, 0},
                                           ViewCase{"WrappedIntoALongLine", Wrap::On, 2, 377},
                                           ViewCase{"UnwrappedLarger", Wrap::Off, 3, 500},
                                           ViewCase{"CountedBelowOnePoint", Wrap::On, -6, 250},
                                           ViewCase{"AtTheEnd", Wrap::Off, 0, 1000}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SiteFixture, TheFrameAndItsPaneComeBackWhereTheyWere)
{
    frame->site()->openFolder(dir.path());
    FolderPane *pane = frame->site()->folderPane();
    frame->addDockWidget(Qt::RightDockWidgetArea, pane);
    frame->setGeometry(40, 50, 640, 420);
    QCoreApplication::processEvents();
    const Session session = sessionOf(*frame);
    EXPECT_FALSE(session.frameGeometry.isEmpty());
    EXPECT_FALSE(session.frameState.isEmpty());

    TMainFrame next;
    restoreFrame(next, session);
    next.show();
    reopenSession(next, session);
    EXPECT_EQ(next.geometry(), frame->geometry());
    EXPECT_EQ(next.dockWidgetArea(next.site()->folderPane()), Qt::RightDockWidgetArea);
    EXPECT_TRUE(next.site()->folderPane()->isVisible());

    // Its folder gone, the pane stays hidden, as the menu has it.
    Session folderGone = session;
    // third isn't given restoreFrame(), so whether its pane shows rests on reopenSession() alone.
    // With no folder to list, the action for the pane is disabled too.
    folderGone.folder = dir.filePath(QStringLiteral("gone"));
    TMainFrame third;
    third.show();
    reopenSession(third, folderGone);
    EXPECT_FALSE(third.site()->folderPane()->isVisible());
    EXPECT_FALSE(third.findChild<QAction *>(QStringLiteral("folderPaneShown"))->isEnabled());
}

// Where the program keeps its journals, empty at the test's start.
class StateFolder {
public:
    // The old value is read in the initialiser list, before the body overwrites the variable, and
    // the destructor sets it again before dir_ is removed. Copies are ruled out because each would
    // restore the variable on its own.
    StateFolder() : saved_(qgetenv("XDG_STATE_HOME")) { qputenv("XDG_STATE_HOME", QFile::encodeName(dir_.path())); }
    ~StateFolder() { qputenv("XDG_STATE_HOME", saved_); }
    StateFolder(const StateFolder &) = delete;
    StateFolder &operator=(const StateFolder &) = delete;

private:
    QByteArray saved_;
    QTemporaryDir dir_;
};

// answer is what the recovery prompt is told; text and modified are what the page's window must
// hold once the session has been reopened as well.
struct RecoveryCase {
    const char *name;
    RecoverAnswer answer;
    QString text;
    bool modified;
};

class SessionAfterRecovery : public SiteFixture, public ::testing::WithParamInterface<RecoveryCase> {
protected:
    // A journal left by a program killed while "page.html" held unsaved text.
    void leaveJournal(const QString &path, const QByteArray &typed)
    {
        JournalInfo info;
        info.path = path;
        info.lineBreaks = LineBreaks::Lf;
        info.file = fileIdentity(path);
        // The fork gives the journal a writer that really ends, as a killed program does.
        // waitpid() keeps the test from going on before the journal is complete.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // record(0, 0, typed) puts the text at the very start and replaces nothing. _exit() skips
        // destructors and exit handlers, so the Journal gets no orderly end and the child doesn't
        // run on into the rest of the tests. The exit status carries the journal's failure to the
        // parent, which can't see the child's objects.
        if (child == 0) {
            const auto journal = Journal::fromFile(info);
            journal->record(0, 0, typed);
            journal->flush();
            ::_exit(journal->hasFailed() ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // Built before SetUp() runs, so even the first frame starts with the test's own journal
    // folder.
    StateFolder state;
};

// As main() starts: the recovery first, then the session, which must not
// open a second window on a document the journal brought back.
TEST_P(SessionAfterRecovery, OneWindowForEachDocument)
{
    const QString page = file(QStringLiteral("page.html"), "on disk\n");
    const QString other = file(QStringLiteral("other.html"));
    leaveJournal(page, "unsaved ");
    // Assigning alone would build the new frame while the old one still exists. The reset ends the
    // old one first, as between two runs of the program.
    frame.reset();
    frame = std::make_unique<TMainFrame>();
    frame->show();
    prompts.recoverAnswers = {GetParam().answer};
    offerRecovery(*frame);
    reopenSession(*frame, Session{{}, {named(page), named(other)}, 0});

    EXPECT_EQ(openFileNames(), QList<QString>({page, other}));
    const TDocWindow *pageWindow = frame->docWindows()[0];
    EXPECT_EQ(pageWindow->editor()->text(), GetParam().text);
    EXPECT_EQ(pageWindow->editor()->isModified(), GetParam().modified);
    EXPECT_FALSE(frame->docWindows()[1]->editor()->isModified());
    EXPECT_EQ(frame->activeDocWindow(), pageWindow);
    // Recovery and reopening work on the window only: under each of the three answers the file
    // keeps its old bytes until somebody saves.
    EXPECT_EQ(readBytes(page), "on disk\n");
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join(u'\n').toStdString();
}

// Only Recover brings the typed text back, and it counts as unsaved. After Discard or Later the
// session opens the file from disk, so the window is unmodified.
INSTANTIATE_TEST_SUITE_P(Answers, SessionAfterRecovery,
                         ::testing::Values(RecoveryCase{"Recovered", RecoverAnswer::Recover,
                                                        QStringLiteral("unsaved on disk\n"), true},
                                           RecoveryCase{"Discarded", RecoverAnswer::Discard,
                                                        QStringLiteral("on disk\n"), false},
                                           RecoveryCase{"Later", RecoverAnswer::Later, QStringLiteral("on disk\n"),
                                                        false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
