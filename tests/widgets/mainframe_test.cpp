/*
 * Drives a real, shown frame window and checks what its documents do to it: menus, captions,
 * stacking, closing, opening files and receiving colour codes. Tests act through the slots,
 * actions, keys and events a user's input would reach, then read the state back from the frame and
 * its MDI area. Questions and file dialogs are answered from a script that is filled before the
 * action and whose records are compared afterwards. Closed documents are deleted later through the
 * event queue, so tests flush those deletions before judging what remains.
 */
#include "editor.h"
#include "editorprobe.h"
#include "messages.h"
#include "scriptedprompts.h"
#include "tcolour.h"
#include "tdocwindow.h"
#include "testsupport.h"
#include "tmainframe.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

class MainFrame : public ::testing::Test {
protected:
    // GoogleTest skips the test body when a fatal assertion fails here, so no test sends keys to,
    // or measures, a frame that never came on screen.
    void SetUp() override
    {
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    }

    // The captions come back in bar order with their mnemonic ampersands, so a comparison checks
    // position and shortcut letter as well as the words.
    QStringList barCaptions() const
    {
        QStringList captions;
        for (const QAction *action : frame.menuBar()->actions())
            captions.append(action->text());
        return captions;
    }
    // The text goes in as key events to the document's own editor view, so the document becomes
    // modified as it would by typing. That flag is what makes closing or Exit ask a question
    // later.
    TDocWindow *modifiedDoc(const QString &text)
    {
        TDocWindow *doc = frame.createDocWindow();
        QTest::keyClicks(editorView(doc), text);
        return doc;
    }
    // A null receiver means the pending deletions of all objects are carried out. The test bodies
    // do not return to an event loop, which would otherwise do this, so without the call a closed
    // window would still exist while the next checks run.
    void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // The active document is looked up again at each call, so a key sent after a window switch
    // goes to the new one; keeping the pointer would go on typing into the old editor.
    EditorView *activeEditor() const { return editorView(frame.activeDocWindow()); }

    // Members are destroyed in reverse order: the frame goes first, while the prompts and the
    // directory that its documents may still use exist. Keep the frame last.
    ScriptedPrompts prompts;
    QTemporaryDir dir;
    TMainFrame frame;
};

// With no document the bar holds the frame's four entries. A document adds Edit, Text, Search and
// Markup between File and Site, and its own File menu takes the place of the frame's, which is why
// menu pointers are compared and not just captions. The last entry, About, is a plain action
// without a menu.
TEST_F(MainFrame, MergesTheActiveDocumentsMenusByGroup)
{
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Orvane HTML "));
    EXPECT_EQ(barCaptions(), QStringList({"&File", "&Site", "&Window", "&About"}));

    TDocWindow *doc = frame.createDocWindow();
    EXPECT_EQ(barCaptions(), QStringList({"&File", "&Edit", "&Text", "&Search", "&Markup", "&Site", "&Window", "&About"}));
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Orvane HTML  - [Untitled 1]"));
    EXPECT_EQ(frame.menuBar()->actions().first()->menu(), doc->findChild<QMenu *>(QStringLiteral("File1")));
    EXPECT_EQ(frame.menuBar()->actions().last()->menu(), nullptr);

    // The document is unmodified, so it closes without a question. The bar must then fall back to
    // the frame's own menus, including the short File menu read below.
    doc->Close1Click();
    flushDeletes();
    EXPECT_EQ(barCaptions(), QStringList({"&File", "&Site", "&Window", "&About"}));
    const QMenu *file = frame.menuBar()->actions().first()->menu();
    QStringList items;
    for (const QAction *action : file->actions())
        items.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(items, QStringList({"&New", "&Open...", "-", "E&xit"}));

    // Going through the action instead of the slot also proves that New is connected. Eight
    // entries are the frame's four plus the four the new document merges in.
    frame.findChild<QAction *>(QStringLiteral("New1"))->trigger();
    EXPECT_EQ(frame.docWindows().size(), 1);
    EXPECT_EQ(barCaptions().size(), 8);
}

// A No on the first document must not discard or close it yet, since a Cancel on the second calls
// off the whole exit. Both documents therefore have to be open and still modified after the first
// round, and the second round, with No twice, closes the frame exactly once.
TEST_F(MainFrame, ExitStopsAtTheFirstCancelAndKeepsEveryWindowOpen)
{
    TDocWindow *first = modifiedDoc(QStringLiteral("1"));
    TDocWindow *second = modifiedDoc(QStringLiteral("2"));
    QSignalSpy closed(&frame, &TMainFrame::frameClosed);

    prompts.saveChangesAnswers = {SaveAnswer::No, SaveAnswer::Cancel};
    frame.Exit1Click();
    EXPECT_EQ(prompts.saveChangesAsked.size(), 2);
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(frame.isVisible());
    EXPECT_EQ(frame.docWindows(), QList<TDocWindow *>({first, second}));
    EXPECT_TRUE(first->editor()->isModified());
    EXPECT_TRUE(second->editor()->isModified());

    prompts.saveChangesAnswers = {SaveAnswer::No, SaveAnswer::No};
    frame.Exit1Click();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(frame.isVisible());
}

TEST_F(MainFrame, ExitAsksInActivationOrder)
{
    // Creation leaves the third window as the latest one active. Activating the second and then
    // the first below makes the order, latest first, a, b, c, and Exit asks in that order.
    TDocWindow *first = modifiedDoc(QStringLiteral("1"));
    TDocWindow *second = modifiedDoc(QStringLiteral("2"));
    TDocWindow *third = modifiedDoc(QStringLiteral("3"));

    // Each window named after its file, so the questions show the order.
    const QString names[] = {dir.filePath("a.htm"), dir.filePath("b.htm"), dir.filePath("c.htm")};
    TDocWindow *docs[] = {first, second, third};
    for (int i = 0; i < 3; ++i) {
        writeBytes(names[i], "x");
        docs[i]->OpenFile(names[i]);
        // The flag is set by hand after the file is loaded, so that Exit has a reason to ask about
        // a document that now carries a file name.
        docs[i]->editor()->setModified(true);
    }
    frame.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(second->parentWidget()));
    frame.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(first->parentWidget()));
    prompts.saveChangesAnswers = {SaveAnswer::No, SaveAnswer::No, SaveAnswer::Cancel};
    frame.Exit1Click();
    EXPECT_EQ(prompts.saveChangesAsked, QStringList({names[0], names[1], names[2]}));
}

// The state is checked while the question is up, because after Exit returns it would no longer
// show what the user saw when answering.
TEST_F(MainFrame, ExitBringsEachWindowForwardBeforeItsQuestion)
{
    const auto subWindow = [](TDocWindow *doc) { return qobject_cast<QMdiSubWindow *>(doc->parentWidget()); };
    // The first row arranges nothing, since new documents start out maximised. The last one
    // minimises the window created first, which Exit then has to restore before asking about it.
    const struct {
        const char *name;
        std::function<void(TMainFrame &)> arrange;
    } rows[] = {
        {"maximised", [](TMainFrame &) {}},
        {"cascaded", [](TMainFrame &f) { f.Cascade1Click(); }},
        {"cascaded, the first minimised",
         [&](TMainFrame &f) {
             f.Cascade1Click();
             f.mdiArea()->subWindowList().first()->showMinimized();
         }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Only the outer two are modified. Activating first, third and then middle leaves the
        // unmodified one in front, so the expected questions are for the third and then the first.
        TDocWindow *docs[] = {modifiedDoc(QStringLiteral("1")), frame.createDocWindow(), modifiedDoc(QStringLiteral("3"))};
        row.arrange(frame);
        for (TDocWindow *doc : {docs[0], docs[2], docs[1]})
            frame.mdiArea()->setActiveSubWindow(subWindow(doc));
        QList<QWidget *> asked;
        // This runs inside the prompt with the widget that was given as its parent. A failed
        // ASSERT_NE here leaves only the lambda, not the test, but it does keep the checks below
        // it from using a null document.
        prompts.onSaveChanges = [&](QWidget *parent) {
            asked.append(parent);
            auto *doc = qobject_cast<TDocWindow *>(parent);
            ASSERT_NE(doc, nullptr);
            EXPECT_EQ(frame.activeDocWindow(), doc);
            // Stacking order runs from the bottom up, so the last window is the topmost.
            EXPECT_EQ(frame.mdiArea()->subWindowList(QMdiArea::StackingOrder).last(), subWindow(doc));
            EXPECT_FALSE(subWindow(doc)->isMinimized());
            EXPECT_TRUE(doc->isVisible());
        };
        prompts.saveChangesAnswers = {SaveAnswer::No, SaveAnswer::Cancel};
        frame.Exit1Click();
        // The lambda refers to locals of this row, which are gone in the next one, so it must be
        // taken out before the row ends.
        prompts.onSaveChanges = nullptr;
        // The unmodified window in front is not asked about and not passed by.
        EXPECT_EQ(asked, QList<QWidget *>({docs[2], docs[0]}));
        // The scripted answers are used up by now. Clearing the flag lets the windows close
        // without another question, so the next row starts from an empty frame, as the assertion
        // at the end demands.
        for (TDocWindow *doc : docs) {
            doc->editor()->setModified(false);
            doc->Close1Click();
        }
        flushDeletes();
        ASSERT_TRUE(frame.docWindows().isEmpty());
    }
}

// The document has no file name, so the Yes leads on to a request for one. The path given lies in
// a folder that does not exist, the file cannot be created, and the failed save has to stop the
// exit just as a Cancel would, with the changes still marked as unsaved.
TEST_F(MainFrame, ExitWithAFailedSaveKeepsTheProgramRunning)
{
    TDocWindow *doc = modifiedDoc(QStringLiteral("x"));
    prompts.saveChangesAnswers = {SaveAnswer::Yes};
    prompts.saveAnswers = {dir.filePath("missing/folder/x.htm")};
    QSignalSpy closed(&frame, &TMainFrame::frameClosed);
    frame.Exit1Click();
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(prompts.errors, QStringList{Messages::cannotCreateFile(dir.filePath("missing/folder/x.htm")) + u'.'});
    EXPECT_TRUE(frame.docWindows().contains(doc));
    EXPECT_TRUE(doc->editor()->isModified());
}

// A closed window waits for its deletion outside the window list; a frame
// that goes first must not hear of it from its own destructor.
TEST(MainFrameLifetime, GoesWithClosedWindowsStillWaitingForDeletion)
{
    // The frame is held by a pointer and not by the fixture, because it has to be destroyed in the
    // middle of the test.
    ScriptedPrompts prompts;
    auto frame = std::make_unique<TMainFrame>();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    TDocWindow *first = frame->createDocWindow();
    TDocWindow *second = frame->createDocWindow();
    // A QPointer turns null when its object is deleted. It tells apart a window that is closed but
    // still waiting, as asserted after the close, from one that went together with the frame.
    const QPointer<QMdiSubWindow> closed = qobject_cast<QMdiSubWindow *>(second->parentWidget());
    closed->close();
    ASSERT_TRUE(closed) << "closing deleted the window at once";
    EXPECT_EQ(frame->docWindows(), QList<TDocWindow *>{first});
    frame.reset();
    EXPECT_FALSE(closed);
}

// An empty optional stands for a cancelled dialog and must leave no trace. A chosen file that
// cannot be opened is different: the error is reported once and the window stays, captioned with
// the file's name.
TEST_F(MainFrame, OpenCancelledCreatesNoWindowAndAFailedOpenLeavesOne)
{
    prompts.openAnswers = {std::nullopt};
    frame.Open1Click();
    EXPECT_TRUE(frame.docWindows().isEmpty());

    const QString missing = dir.filePath("gone.htm");
    prompts.openAnswers = {missing};
    frame.findChild<QAction *>(QStringLiteral("Open1"))->trigger();
    ASSERT_EQ(frame.docWindows().size(), 1);
    EXPECT_EQ(prompts.errors, QStringList{Messages::cannotOpenFile(missing) + u'.'});
    EXPECT_EQ(frame.docWindows().first()->windowTitle(), QStringLiteral("gone.htm"));
}

TEST_F(MainFrame, WindowListShowsEveryDocumentAndActivatesTheChosenOne)
{
    TDocWindow *first = frame.createDocWindow();
    frame.createDocWindow();
    first->setWindowTitle(QStringLiteral("one.htm"));
    auto *windowMenu = frame.findChild<QMenu *>(QStringLiteral("Window1"));
    // The menu is not popped up here, so the signal that refreshes its window list is emitted by
    // hand. Without it the entries would not reflect the current documents.
    Q_EMIT windowMenu->aboutToShow();

    QStringList entries;
    QList<QAction *> actions = windowMenu->actions();
    // The star after a space is this test's own mark for a checked entry, not the star that a
    // modified document carries in its name.
    for (const QAction *action : actions)
        entries.append(action->isSeparator() ? QStringLiteral("-")
                                             : action->text() + (action->isChecked() ? QStringLiteral(" *") : QString()));
    EXPECT_EQ(entries, QStringList({"&Tile", "&Cascade", "&Arrange icons", "-", "&1 one.htm", "&2 Untitled 1 *"}));

    // Three commands and a separator come first, so index 4 is the first document. After the next
    // refresh there must still be six actions, which shows that old window entries are replaced
    // and not added to.
    actions[4]->trigger();
    EXPECT_EQ(frame.activeDocWindow(), first);
    Q_EMIT windowMenu->aboutToShow();
    EXPECT_EQ(windowMenu->actions().size(), 6);
    EXPECT_TRUE(windowMenu->actions()[4]->isChecked());
    EXPECT_FALSE(windowMenu->actions()[5]->isChecked());
}

TEST_F(MainFrame, WindowListShowsNamesAsTheyAreWithAStarWhileModified)
{
    // A single ampersand in an action's text marks a shortcut letter, so those in a file name have
    // to be doubled to be displayed: a&b.htm becomes a&&b.htm after the number. Percent signs
    // followed by digits must come through unchanged and not be taken for places to fill in.
    const struct {
        const char *file;
        const char *entry;
    } rows[] = {
        {"a&b.htm", "&1 a&&b.htm"},
        {"&&x.htm", "&1 &&&&x.htm"},
        {"%1 %2.htm", "&1 %1 %2.htm"},
    };
    auto *windowMenu = frame.findChild<QMenu *>(QStringLiteral("Window1"));
    for (const auto &row : rows) {
        const QString file = dir.filePath(QString::fromUtf8(row.file));
        writeBytes(file, "x");
        frame.openFiles({file});
        TDocWindow *doc = frame.activeDocWindow();
        Q_EMIT windowMenu->aboutToShow();
        EXPECT_EQ(windowMenu->actions().last()->text(), QString::fromUtf8(row.entry));

        QTest::keyClicks(doc->findChild<EditorView *>(), QStringLiteral("y"));
        Q_EMIT windowMenu->aboutToShow();
        EXPECT_EQ(windowMenu->actions().last()->text(), QString::fromUtf8(row.entry) + u'*');
        // Typing made the document modified, so closing it asks. Closing within the row keeps a
        // single window open at a time, which is why the expected entries all carry the number 1.
        prompts.saveChangesAnswers = {SaveAnswer::No};
        doc->parentWidget()->close();
        flushDeletes();
    }
}

// The frame's caption includes the document's title in brackets only while that document is
// maximised. It has to follow changes of the title itself, such as the star coming with an edit
// and going with a save, and changes of the window's state.
TEST_F(MainFrame, CaptionNamesTheMaximisedDocumentAndMarksChanges)
{
    writeBytes(dir.filePath("index.htm"), "x");
    frame.openFiles({dir.filePath("index.htm")});
    TDocWindow *doc = frame.activeDocWindow();
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Orvane HTML  - [index.htm]"));
    EXPECT_EQ(doc->windowTitle(), QStringLiteral("index.htm"));

    QTest::keyClicks(doc->findChild<EditorView *>(), QStringLiteral("y"));
    EXPECT_EQ(doc->windowTitle(), QStringLiteral("index.htm*"));
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Orvane HTML  - [index.htm*]"));
    doc->Save1Click();
    EXPECT_EQ(doc->windowTitle(), QStringLiteral("index.htm"));
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Orvane HTML  - [index.htm]"));

    TDocWindow *untitled = frame.createDocWindow();
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Orvane HTML  - [Untitled 1]"));
    frame.mdiArea()->currentSubWindow()->showNormal();
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Orvane HTML "));
    frame.mdiArea()->currentSubWindow()->showMaximized();
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Orvane HTML  - [Untitled 1]"));
    untitled->Close1Click();
    doc->Close1Click();
    flushDeletes();
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Orvane HTML "));
}

TEST_F(MainFrame, DocumentKeysCloseAndActivateTheNextWindow)
{
    TDocWindow *first = frame.createDocWindow();
    TDocWindow *second = frame.createDocWindow();
    ASSERT_EQ(frame.activeDocWindow(), second);

    // With two documents, going to the next one from the second wraps round to the first.
    QTest::keyClick(activeEditor(), Qt::Key_F6, Qt::ControlModifier);
    EXPECT_EQ(frame.activeDocWindow(), first);

    // The typed letter makes the first document modified, so Ctrl+F4 has to ask. Cancel must leave
    // both windows open; the later No closes this one, and the remaining document becomes active.
    QTest::keyClicks(activeEditor(), QStringLiteral("x"));
    prompts.saveChangesAnswers = {SaveAnswer::Cancel};
    QTest::keyClick(activeEditor(), Qt::Key_F4, Qt::ControlModifier);
    flushDeletes();
    EXPECT_EQ(prompts.saveChangesAsked.size(), 1);
    EXPECT_EQ(frame.docWindows().size(), 2);

    prompts.saveChangesAnswers = {SaveAnswer::No};
    QTest::keyClick(activeEditor(), Qt::Key_F4, Qt::ControlModifier);
    flushDeletes();
    EXPECT_EQ(frame.docWindows(), QList<TDocWindow *>{second});
    EXPECT_EQ(frame.activeDocWindow(), second);
}

TEST_F(MainFrame, TileFillsTheAreaWithoutOverlapAndCascadeOffsetsEachWindow)
{
    frame.createDocWindow();
    frame.createDocWindow();
    frame.createDocWindow();
    frame.Tile1Click();
    const QRect area = frame.mdiArea()->viewport()->rect();
    const QList<QMdiSubWindow *> windows = frame.mdiArea()->subWindowList();
    // Full width for each window, no overlap between two of them and heights that add up to the
    // area's height together mean that the windows fill the area without a gap.
    int covered = 0;
    for (int i = 0; i < windows.size(); ++i) {
        EXPECT_FALSE(windows[i]->isMaximized());
        EXPECT_EQ(windows[i]->width(), area.width());
        covered += windows[i]->height();
        for (int j = i + 1; j < windows.size(); ++j)
            EXPECT_FALSE(windows[i]->geometry().intersects(windows[j]->geometry()));
    }
    EXPECT_EQ(covered, area.height());

    frame.Cascade1Click();
    const QList<QMdiSubWindow *> cascaded = frame.mdiArea()->subWindowList();
    // The list is in creation order by default, so a later window has to lie further right and
    // further down.
    EXPECT_LT(cascaded[0]->x(), cascaded[1]->x());
    EXPECT_LT(cascaded[0]->y(), cascaded[1]->y());
}

TEST_F(MainFrame, TileAndCascadeKeepTheActiveDocumentInFront)
{
    const auto subWindow = [](TDocWindow *doc) { return qobject_cast<QMdiSubWindow *>(doc->parentWidget()); };
    const auto inFront = [this] { return frame.mdiArea()->subWindowList(QMdiArea::StackingOrder).last(); };
    TDocWindow *docs[] = {frame.createDocWindow(), frame.createDocWindow(), frame.createDocWindow()};
    // Rows share the same three windows and start from the arrangement the previous row left. The
    // slots of a row run in turn, with the front window checked after each one, so a change of
    // order in either step is caught.
    const struct {
        const char *name;
        int active;
        std::vector<void (TMainFrame::*)()> arrange;
    } rows[] = {
        {"first, tile then cascade", 0, {&TMainFrame::Tile1Click, &TMainFrame::Cascade1Click}},
        {"middle, cascade", 1, {&TMainFrame::Cascade1Click}},
        {"first, cascade then tile", 0, {&TMainFrame::Cascade1Click, &TMainFrame::Tile1Click}},
        {"last, cascade", 2, {&TMainFrame::Cascade1Click}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        frame.mdiArea()->setActiveSubWindow(subWindow(docs[row.active]));
        for (const auto arrange : row.arrange) {
            (frame.*arrange)();
            EXPECT_EQ(inFront(), subWindow(docs[row.active]));
            EXPECT_EQ(frame.activeDocWindow(), docs[row.active]);
        }
        // What the user sees at the window's middle is that window.
        const QPoint middle = subWindow(docs[row.active])->geometry().center();
        // The hit test may return a widget deep inside the window or the window itself.
        // isAncestorOf is false for a widget and itself, so the second comparison is needed.
        EXPECT_TRUE(subWindow(docs[row.active])->isAncestorOf(frame.mdiArea()->viewport()->childAt(middle))
                    || frame.mdiArea()->viewport()->childAt(middle) == subWindow(docs[row.active]));
    }
}

TEST_F(MainFrame, TileKeepsTheRowOfMinimisedWindowsFree)
{
    frame.resize(900, 700);
    for (int i = 0; i < 4; ++i)
        frame.createDocWindow();
    frame.Cascade1Click();
    const QList<QMdiSubWindow *> windows = frame.mdiArea()->subWindowList();
    windows[0]->showMinimized();
    windows[1]->showMinimized();
    ASSERT_TRUE(windows[1]->isMinimized());
    // One minimised window is dragged out of the bottom row first, so Tile has to put it back as
    // well as keep the row free.
    windows[1]->move(300, 20);
    frame.Tile1Click();

    const QRect area = frame.mdiArea()->viewport()->rect();
    EXPECT_EQ(windows[0]->geometry().bottom(), area.bottom());
    EXPECT_EQ(windows[1]->geometry().bottom(), area.bottom());
    for (QMdiSubWindow *tiled : {windows[2], windows[3]}) {
        EXPECT_FALSE(tiled->isMinimized());
        for (QMdiSubWindow *icon : {windows[0], windows[1]})
            EXPECT_FALSE(tiled->geometry().intersects(icon->geometry()));
    }
    EXPECT_EQ(windows[2]->y(), 0);
    // QRect's bottom is the last row inside the rectangle, so one is added to get the first row
    // below it. The lower tiled window has to end right where the minimised ones begin, with
    // neither gap nor overlap.
    EXPECT_EQ(windows[3]->geometry().bottom() + 1, windows[0]->y());
}

TEST_F(MainFrame, CascadeKeepsEachWindowAUsableSize)
{
    frame.resize(900, 700);
    for (int i = 0; i < 3; ++i)
        frame.createDocWindow();
    frame.Cascade1Click();
    const QRect area = frame.mdiArea()->viewport()->rect();
    const QList<QMdiSubWindow *> windows = frame.mdiArea()->subWindowList();
    for (int i = 0; i < windows.size(); ++i) {
        EXPECT_FALSE(windows[i]->isMaximized());
        // Two thirds of the area in each direction: an area 900 wide gives windows 600 wide. The
        // third left over is the room in which the offsets must fit, since each window has to stay
        // wholly inside the area.
        EXPECT_EQ(windows[i]->size(), area.size() * 2 / 3);
        EXPECT_TRUE(area.contains(windows[i]->geometry()));
        if (i > 0) {
            EXPECT_GT(windows[i]->x(), windows[i - 1]->x());
            EXPECT_GT(windows[i]->y(), windows[i - 1]->y());
        }
    }
    // The document's toolbar stays whole.
    const auto *toolbar = windows.last()->widget()->findChild<QWidget *>(QStringLiteral("ToolBar1"));
    EXPECT_GE(toolbar->width(), 314);
}

TEST_F(MainFrame, ArrangeIconsLinesUpMinimisedWindowsAlongTheBottom)
{
    frame.createDocWindow();
    frame.createDocWindow();
    frame.Cascade1Click();
    for (QMdiSubWindow *window : frame.mdiArea()->subWindowList()) {
        window->showMinimized();
        ASSERT_TRUE(window->isMinimized());
        // Both windows are moved to the same spot away from the bottom, so the positions checked
        // below can only come from the arranging.
        window->move(100, 50);
    }
    frame.Arrangeicons1Click();
    const QRect area = frame.mdiArea()->viewport()->rect();
    const QList<QMdiSubWindow *> windows = frame.mdiArea()->subWindowList();
    EXPECT_EQ(windows[0]->geometry().bottom(), area.bottom());
    EXPECT_EQ(windows[0]->x(), 0);
    // The first starts at the left edge and the second where the first one's width ends, so they
    // stand side by side without a gap.
    EXPECT_EQ(windows[1]->x(), windows[0]->width());
}

TEST_F(MainFrame, ColoursShowsTheMixerAndOkPastesIntoTheActiveDocument)
{
    // Pressing OK hands the code to this callback, and the frame passes it on to the document that
    // is active at that moment. The mixer itself knows nothing of documents here.
    TColour colour(&frame, [this](const QString &code) { frame.deliverColourCode(code); });
    frame.setColourMixer(&colour);
    TDocWindow *first = frame.createDocWindow();
    TDocWindow *second = frame.createDocWindow();
    first->editor()->setBytes("ab");
    // A length of zero puts the caret between a and b, so a code is inserted there and gives
    // a#C0C0C0b. In the second document y is selected and gets replaced, giving x#C0C0C0.
    first->editor()->select(1, 0);
    second->editor()->setBytes("xy");
    second->editor()->select(1, 1);

    // Shown from the second window but OK goes to the window the user is in.
    second->findChild<QToolButton *>(QStringLiteral("Col1"))->click();
    EXPECT_TRUE(colour.isVisible());
    colour.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
    EXPECT_FALSE(colour.isVisible());
    EXPECT_EQ(second->editor()->bytes(), "x#C0C0C0");
    EXPECT_EQ(first->editor()->bytes(), "ab");
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("#C0C0C0"));

    // The same mixer is used again from the other document, which shows that the target is chosen
    // anew at each OK.
    frame.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(first->parentWidget()));
    first->findChild<QToolButton *>(QStringLiteral("Col1"))->click();
    colour.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
    EXPECT_EQ(first->editor()->bytes(), "a#C0C0C0b");
}

TEST_F(MainFrame, KeysInTheColourDialogGoToTheFramesMenus)
{
    TColour colour(&frame, [this](const QString &code) { frame.deliverColourCode(code); });
    frame.setColourMixer(&colour);
    TDocWindow *doc = frame.createDocWindow();
    doc->editor()->setBytes("<p>text</p>");
    frame.showColourMixer();
    auto *field = colour.findChild<QLineEdit *>(QStringLiteral("R2"));
    ASSERT_NE(field, nullptr);
    const QString before = field->text();

    // A line edit would normally take Ctrl+A and Ctrl+C for its own text. Here the selection and
    // the copy have to happen in the document behind it, while the field keeps its contents.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(doc->editor()->selectionLength(), doc->editor()->text().size());
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("<p>text</p>"));
    EXPECT_EQ(field->text(), before);

    // With the About box up the frame is disabled and takes no key.
    frame.setFrameEnabled(false);
    QTest::keyClick(field, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(frame.docWindows().size(), 1);
    frame.setFrameEnabled(true);
    // The same key creates a document once the frame is enabled again, so it was the disabled
    // state that held it back before.
    QTest::keyClick(field, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(frame.docWindows().size(), 2);
}

TEST_F(MainFrame, ColourCodeWithNoDocumentOnlyGoesOnTheClipboard)
{
    // The clipboard is shared by the tests in the process. A known other value is put there first,
    // so a code left over from elsewhere cannot make the check pass.
    QApplication::clipboard()->setText(QStringLiteral("old"));
    frame.deliverColourCode(QStringLiteral("#0AC805"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("#0AC805"));
    EXPECT_TRUE(frame.docWindows().isEmpty());
}

TEST_F(MainFrame, FilesFromTheCommandLineOrADropOpenAsOpenWould)
{
    writeBytes(dir.filePath("a.htm"), "a");
    writeBytes(dir.filePath("b.htm"), "b");
    writeBytes(dir.filePath("locked.htm"), "l");
    // With only write permission left for the owner, the file exists but cannot be read, which
    // sets it apart from the path that does not exist at all.
    QFile::setPermissions(dir.filePath("locked.htm"), QFileDevice::WriteOwner);
    // This window is there to show that opening files adds documents behind it and does not reuse
    // or close an untitled one.
    frame.createDocWindow();
    frame.openFiles({dir.filePath("a.htm"), dir.filePath("new.htm"), dir.filePath("locked.htm"), dir.filePath("b.htm")});
    QStringList captions;
    for (const TDocWindow *doc : frame.docWindows())
        captions.append(doc->windowTitle());
    EXPECT_EQ(captions, QStringList({"Untitled 1", "a.htm", "new.htm", "locked.htm", "b.htm"}));
    // Only the file that exists but cannot be read is an error.
    EXPECT_EQ(prompts.errors, QStringList{Messages::cannotOpenFile(dir.filePath("locked.htm")) + u'.'});
    EXPECT_EQ(frame.activeDocWindow()->editor()->bytes(), "b");

    // The path not there yet is a fresh document its first Save creates.
    TDocWindow *fresh = frame.docWindows()[2];
    EXPECT_EQ(fresh->fileName(), dir.filePath("new.htm"));
    EXPECT_EQ(fresh->editor()->bytes(), newDocumentSkeleton());
    EXPECT_FALSE(fresh->editor()->isModified());
    EXPECT_FALSE(QFile::exists(dir.filePath("new.htm")));
    fresh->Save1Click();
    EXPECT_EQ(readBytes(dir.filePath("new.htm")), newDocumentSkeleton());
    // The document has had its file name since it was opened, so the first Save writes straight to
    // it without proposing a name to the user.
    EXPECT_TRUE(prompts.savesProposed.isEmpty());

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(dir.filePath("a.htm"))});
    // The events are sent straight to the frame. Accepting the first one matters, because in a
    // real drag Qt delivers the drop only to a widget that has accepted the drag.
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&frame, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&frame, &drop);
    // Five documents were open and the drop adds a sixth, although a.htm is already among them: a
    // file that is open gets a second window.
    EXPECT_EQ(frame.docWindows().size(), 6);
    EXPECT_EQ(frame.activeDocWindow()->windowTitle(), QStringLiteral("a.htm"));

    // Web addresses are not files to open.
    QMimeData link;
    link.setUrls({QUrl(QStringLiteral("https://www.orvane.example/"))});
    QDragEnterEvent linkEnter(QPoint(50, 50), Qt::CopyAction, &link, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&frame, &linkEnter);
    EXPECT_FALSE(linkEnter.isAccepted());
}

} // namespace
