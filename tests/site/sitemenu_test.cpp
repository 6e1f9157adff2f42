#include "configfolder.h"
#include "editor.h"
#include "editorprobe.h"
#include "messages.h"
#include "recentlist.h"
#include "scriptedprompts.h"
#include "session.h"
#include "sessionprint.h"
#include "sessionstart.h"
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
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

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

QMdiSubWindow *windowOf(const TDocWindow *doc)
{
    return qobject_cast<QMdiSubWindow *>(doc->parentWidget());
}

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
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame.get(), &enter);
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame.get(), &drop);
    // A new file by a name that is not there yet, and a file that cannot be
    // read, are not recent files.
    frame->openFiles({dir.filePath(QStringLiteral("new.html"))});
    const QString folder = dir.filePath(QStringLiteral("folder.html"));
    ASSERT_TRUE(QDir().mkdir(folder));
    frame->openFiles({folder});

    EXPECT_EQ(recentFileEntries(), QStringList({dropped, b, a}));
    EXPECT_TRUE(recentFiles()->menuAction()->isEnabled());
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
    for (TDocWindow *doc : frame->docWindows())
        doc->Close1Click();
    flushDeletes();
    ASSERT_TRUE(QFile::remove(gone));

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
    EXPECT_EQ(kept.active, -1);
}

TEST_F(SiteFixture, AnExitThatCannotKeepTheSessionSaysSo)
{
    frame->openFiles({file(QStringLiteral("a.html"))});
    reopenSwitch()->trigger();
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
    docs[0]->editor()->select(12, 3);
    docs[1]->editor()->select(4, 0);
    docs[2]->editor()->select(100, 0);
    windowOf(docs[0])->showNormal();
    windowOf(docs[0])->setGeometry(20, 30, 300, 200);
    windowOf(docs[2])->showMinimized();
    frame->mdiArea()->setActiveSubWindow(windowOf(docs[1]));
    windowOf(docs[1])->showMaximized();
    const Session session = sessionOf(*frame);
    ASSERT_EQ(session.documents.size(), 3u);
    EXPECT_EQ(session.documents[0], (SessionDocument{a, 12, 3, WindowShow::Normal, QRect(20, 30, 300, 200)}));
    EXPECT_EQ(session.documents[1].show, WindowShow::Maximized);
    EXPECT_EQ(session.documents[2], (SessionDocument{c, 11, 0, WindowShow::Minimized, QRect()}));
    EXPECT_EQ(session.active, 1);

    TMainFrame next;
    next.show();
    reopenSession(next, session);
    const QList<TDocWindow *> back = next.docWindows();
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(sessionOf(next), session);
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
    reopenSession(*frame, Session{{}, {named(a), named(b)}, 0});
    EXPECT_EQ(openFileNames(), QList<QString>({a, b}));
    EXPECT_TRUE(recovered->editor()->isModified());
    EXPECT_EQ(recovered->editor()->text(), QStringLiteral("unsaved on disk"));
    EXPECT_EQ(frame->activeDocWindow(), recovered);
}

} // namespace
