/*
 * Drives a document window through keys, menu items, toolbar buttons and the context menu, and
 * checks what this does to the editor's text, its modified flag and the system clipboard. The
 * fixture loads the same short document and clipboard text before each test, so the offsets used
 * here count into "<p>one two</p>" unless a test loads something else. Menu items are read right
 * after a menu's aboutToShow signal, which is what refreshes them. Toolbar buttons follow changes
 * by themselves a little later, so the tests wait for them with the event loop running.
 */
#include "documenttext.h"
#include "editor.h"
#include "framefixture.h"
#include "tdocwindow.h"
#include "tmainframe.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include "editorview.h"
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class Editing : public FrameFixture {
protected:
    void SetUp() override
    {
        // The base fixture has to run first, because doc is used on the next line.
        FrameFixture::SetUp();
        doc->editor()->setBytes("<p>one two</p>");
        // The clipboard outlives a single test, so it gets a known text that does not occur in the
        // document. Finding "clip" there later shows that a command left it alone.
        QApplication::clipboard()->setText(QStringLiteral("clip"));
    }

    // Ctrl is the default modifier, so press(Qt::Key_X) means Ctrl+X.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) { QTest::keyClick(view(), key, modifiers); }
    QString clipboard() const { return QApplication::clipboard()->text(); }
    QString text() const { return doc->editor()->text(); }
};

TEST_F(Editing, CtrlXWithoutASelectionDoesNothingAtAll)
{
    // A spy records only what is emitted after it is created, so it has to exist before the key is
    // pressed.
    QSignalSpy closed(&frame, &TMainFrame::frameClosed);
    press(Qt::Key_X);
    EXPECT_EQ(text(), QStringLiteral("<p>one two</p>"));
    EXPECT_FALSE(doc->editor()->isModified());
    EXPECT_EQ(clipboard(), QStringLiteral("clip"));
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(frame.docWindows().size(), 1);
}

TEST_F(Editing, ClipboardKeysFromTheEditor)
{
    // Three characters from offset 3 are "one"; three from offset 7 are "two".
    doc->editor()->select(3, 3);
    press(Qt::Key_C);
    EXPECT_EQ(clipboard(), QStringLiteral("one"));
    EXPECT_FALSE(doc->editor()->isModified());

    doc->editor()->select(7, 3);
    press(Qt::Key_X);
    EXPECT_EQ(clipboard(), QStringLiteral("two"));
    EXPECT_EQ(text(), QStringLiteral("<p>one </p>"));
    EXPECT_TRUE(doc->editor()->isModified());

    // The cut left "<p>one </p>", so offset 3 still starts "one", and the paste replaces it with
    // the "two" that the cut put on the clipboard.
    doc->editor()->select(3, 3);
    press(Qt::Key_V);
    EXPECT_EQ(text(), QStringLiteral("<p>two </p>"));

    press(Qt::Key_A);
    EXPECT_EQ(doc->editor()->selectionLength(), text().size());
    EXPECT_EQ(frame.docWindows().size(), 1);
}

TEST_F(Editing, CopyAndPasteKeepEveryCharacter)
{
    // The literal is split after \xa0 because a hex escape takes in any hex digits that follow,
    // and b is one. The byte is shown as U+00A0 and CR LF as one line feed.
    doc->editor()->setBytes("a\xa0" "b\r\nc");
    doc->editor()->selectAll();
    doc->Copy1Click();
    EXPECT_EQ(clipboard(), QString::fromUtf8("a\u00a0b\nc"));

    // A pasted character that a single-byte document cannot hold goes in as
    // the reference it will be saved as.
    QApplication::clipboard()->setText(QString::fromUtf8("\u03b1\u20ac"));
    doc->editor()->moveCaretToEnd();
    doc->Paste1Click();
    // Alpha is U+03B1, decimal 945, and becomes a reference of six characters. The euro sign has a
    // byte of its own in this encoding, 0x80, so it stays a character.
    EXPECT_EQ(text(), QString::fromUtf8("a\u00a0b\nc&#945;\u20ac"));
    EXPECT_EQ(doc->editor()->bytes(), "a\xa0" "b\r\nc&#945;\x80");
}

TEST_F(Editing, DeleteLeavesTheClipboardAlone)
{
    doc->editor()->select(3, 4);
    doc->findChild<QAction *>(QStringLiteral("Delete2"))->trigger();
    EXPECT_EQ(text(), QStringLiteral("<p>two</p>"));
    EXPECT_EQ(clipboard(), QStringLiteral("clip"));

    // With nothing selected the command removes nothing, unlike the Delete key of a text field,
    // which would take the character after the caret.
    doc->editor()->select(0, 0);
    doc->Delete1Click();
    EXPECT_EQ(text(), QStringLiteral("<p>two</p>"));
}

TEST_F(Editing, OpeningTheEditMenuRefreshesItsItems)
{
    auto *edit = doc->findChild<QMenu *>(QStringLiteral("Edit1"));
    // Collects names in the fixed order of the list, so that the result can be compared with an
    // ordered QStringList.
    const auto enabledItems = [this] {
        QStringList names;
        for (const char *name : {"Cut1", "Copy1", "Paste1", "Delete1", "Selectall1", "Cut2", "Copy2", "Paste2", "Delete2"}) {
            if (action(name)->isEnabled())
                names.append(QString::fromLatin1(name));
        }
        return names;
    };
    EXPECT_EQ(enabledItems().size(), 9);  // a new window starts with everything enabled

    QApplication::clipboard()->clear();
    // Emitting the signal runs the refresh without opening a popup. With no selection and an empty
    // clipboard Delete1 goes off, but Delete2 stays enabled.
    Q_EMIT edit->aboutToShow();
    EXPECT_EQ(enabledItems(), QStringList({"Selectall1", "Delete2"}));

    doc->editor()->select(0, 2);
    QApplication::clipboard()->setText(QStringLiteral("x"));
    EXPECT_EQ(enabledItems(), QStringList({"Selectall1", "Delete2"}));  // only opening refreshes
    // The context menu's signal refreshes the same nine items as the Edit menu's, whichever menu
    // they are in.
    Q_EMIT doc->contextMenu()->aboutToShow();
    EXPECT_EQ(enabledItems().size(), 9);
}

TEST_F(Editing, UndoAndRedoInTheEditMenuByMenuAndByKey)
{
    ASSERT_NE(action("Undo"), nullptr);
    ASSERT_NE(action("Redo"), nullptr);
    auto *edit = doc->findChild<QMenu *>(QStringLiteral("Edit1"));
    enum class By { Typing, CtrlZ, CtrlY, UndoItem, RedoItem };
    // The steps run in order on one document and each starts from the state the step before left,
    // so rows cannot be moved on their own. For example, "Ctrl+Y" can bring the x back only
    // because "Ctrl+Z" took it out.
    const struct {
        const char *name;
        By by;
        const char *text;
        bool undoEnabled;
        bool redoEnabled;
    } steps[] = {
        {"nothing done yet", By::CtrlZ, "<p>one two</p>", false, false},
        {"typed", By::Typing, "x<p>one two</p>", true, false},
        {"Ctrl+Z", By::CtrlZ, "<p>one two</p>", false, true},
        {"Ctrl+Z with nothing left", By::CtrlZ, "<p>one two</p>", false, true},
        {"Ctrl+Y", By::CtrlY, "x<p>one two</p>", true, false},
        {"Ctrl+Y with nothing left", By::CtrlY, "x<p>one two</p>", true, false},
        {"Undo item", By::UndoItem, "<p>one two</p>", false, true},
        {"Redo item", By::RedoItem, "x<p>one two</p>", true, false},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        switch (step.by) {
        case By::Typing:
            QTest::keyClicks(view(), QStringLiteral("x"));
            break;
        case By::CtrlZ:
            press(Qt::Key_Z);
            break;
        case By::CtrlY:
            press(Qt::Key_Y);
            break;
        case By::UndoItem:
            action("Undo")->trigger();
            break;
        case By::RedoItem:
            action("Redo")->trigger();
            break;
        }
        EXPECT_EQ(text(), QString::fromLatin1(step.text));
        // trigger() does nothing on a disabled action, so this refresh also prepares the item that
        // a later step triggers.
        Q_EMIT edit->aboutToShow();
        EXPECT_EQ(action("Undo")->isEnabled(), step.undoEnabled);
        EXPECT_EQ(action("Redo")->isEnabled(), step.redoEnabled);
    }
}

TEST_F(Editing, TheToolbarFollowsSelectionAndClipboardInEveryWindow)
{
    TDocWindow *second = frame.createDocWindow();
    TDocWindow *first = doc;
    // The first window must not be the active one, or the test would not show that the toolbars of
    // inactive windows follow too.
    ASSERT_NE(frame.activeDocWindow(), first);

    QApplication::clipboard()->clear();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !buttonOf(first, "Paste3")->isEnabled() && !buttonOf(second, "Paste3")->isEnabled(); }));
    // Read without another wait: these buttons have to be up to date by the time Paste3 is.
    EXPECT_FALSE(buttonOf(first, "Cut3")->isEnabled());
    EXPECT_FALSE(buttonOf(first, "Copy3")->isEnabled());
    EXPECT_FALSE(buttonOf(first, "Delete3")->isEnabled());

    first->editor()->select(0, 3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return buttonOf(first, "Cut3")->isEnabled(); }));
    EXPECT_TRUE(buttonOf(first, "Copy3")->isEnabled());
    EXPECT_TRUE(buttonOf(first, "Delete3")->isEnabled());
    EXPECT_FALSE(buttonOf(second, "Cut3")->isEnabled());

    QApplication::clipboard()->setText(QStringLiteral("new"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return buttonOf(first, "Paste3")->isEnabled() && buttonOf(second, "Paste3")->isEnabled(); }));

    // A disabled button cannot be chosen.
    second->editor()->setBytes("keep");
    second->editor()->select(0, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !buttonOf(second, "Delete3")->isEnabled(); }));
    QTest::mouseClick(buttonOf(second, "Delete3"), Qt::LeftButton);
    EXPECT_EQ(second->editor()->text(), QStringLiteral("keep"));

    buttonOf(first, "Delete3")->click();
    EXPECT_EQ(first->editor()->text(), QStringLiteral("one two</p>"));
}

TEST_F(Editing, IdleWindowsDoNotTick)
{
    // Five times the timer's interval of 10 ms, so that work left from opening the window is
    // finished before the timer is expected to rest.
    QTest::qWait(50);
    auto *timer = doc->findChild<QTimer *>(QStringLiteral("Timer1"));
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isActive());
    doc->editor()->select(0, 1);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 10);
}

TEST_F(Editing, WordWrapKeepsTextAndModifiedFlag)
{
    // Typing sets the modified flag, so the toggles below can be seen to keep it set. The last
    // part clears it and checks that a toggle does not set it either.
    QTest::keyClicks(view(), QStringLiteral("x"));
    const QString before = text();
    QAction *wrap = action("Wordwrap1");
    EXPECT_TRUE(wrap->isChecked());
    EXPECT_EQ(view()->wrapping(), Wrap::On);
    EXPECT_EQ(view()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    wrap->trigger();
    EXPECT_FALSE(wrap->isChecked());
    EXPECT_EQ(view()->wrapping(), Wrap::Off);
    EXPECT_EQ(view()->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(view()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(text(), before);
    EXPECT_TRUE(doc->editor()->isModified());

    wrap->trigger();
    EXPECT_TRUE(wrap->isChecked());
    EXPECT_EQ(view()->wrapping(), Wrap::On);
    EXPECT_EQ(text(), before);
    EXPECT_TRUE(doc->editor()->isModified());

    doc->editor()->setModified(false);
    wrap->trigger();
    EXPECT_FALSE(doc->editor()->isModified());
}

TEST_F(Editing, SizeCommandsStepByTwoPoints)
{
    EXPECT_EQ(doc->editor()->textFont().pointSize(), 8);
    button("SpeedButton4")->click();
    EXPECT_EQ(doc->editor()->textFont().pointSize(), 10);
    action("Ds1")->trigger();
    EXPECT_EQ(doc->editor()->textFont().pointSize(), 8);

    // Four steps down reach 0; the editor still shows a readable text.
    for (int i = 0; i < 4; ++i)
        action("Ds1")->trigger();
    EXPECT_EQ(doc->editor()->textFont().pointSize(), 1);
    // The program's count goes on below 0: from -4 it takes three steps up to
    // show 2 points again.
    action("Ds1")->trigger();
    action("Ds1")->trigger();
    EXPECT_EQ(doc->editor()->textFont().pointSize(), 1);
    for (int i = 0; i < 3; ++i)
        action("Is1")->trigger();
    EXPECT_EQ(doc->editor()->textFont().pointSize(), 2);

    // The count goes from 2 to 4002 points. Only a lower bound is checked, so the editor may limit
    // the size it shows, and the repaint makes it draw at that size.
    for (int i = 0; i < 2000; ++i)
        action("Is1")->trigger();
    EXPECT_GT(doc->editor()->textFont().pointSize(), 100);
    doc->repaint();
    EXPECT_EQ(text(), QStringLiteral("<p>one two</p>"));
}

TEST_F(Editing, TabTypesNothingAndKeepsTheFocus)
{
    view()->setFocus();
    doc->editor()->moveCaretToStart();
    // Qt normally uses Tab and Backtab to move the focus between widgets, so both the text and the
    // focus are checked.
    QTest::keyClick(view(), Qt::Key_Tab);
    QTest::keyClick(view(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(text(), QStringLiteral("<p>one two</p>"));
    EXPECT_TRUE(view()->hasFocus());
    QTest::keyClick(view(), Qt::Key_Return);
    EXPECT_EQ(doc->editor()->bytes(), "\r\n<p>one two</p>");
}

TEST_F(Editing, ContextMenuOpensOnReleaseWithFreshItems)
{
    QMenu *menu = doc->contextMenu();
    QApplication::clipboard()->clear();
    // The mouse events go to the viewport, which is the child that receives them in a scroll area.
    // The press alone must not open the menu.
    QTest::mousePress(view()->viewport(), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_FALSE(menu->isVisible());
    QTest::mouseRelease(view()->viewport(), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_TRUE(menu->isVisible());
    EXPECT_FALSE(action("Cut2")->isEnabled());
    EXPECT_FALSE(action("Paste2")->isEnabled());
    EXPECT_TRUE(action("Delete2")->isEnabled());
    menu->hide();

    // The Menu key also acts on release. There is no mouse position to use, so the menu opens at
    // the view's top left corner.
    QTest::keyRelease(view(), Qt::Key_Menu);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->pos(), view()->mapToGlobal(QPoint(0, 0)));
    menu->hide();
}

} // namespace
