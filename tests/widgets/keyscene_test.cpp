// The key routing of the real frame and document window: a table of key
// presses against the menus the program builds, as the router finds them.
#include "editorprobe.h"
#include "framefixture.h"
#include "shortcutrouter.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Shortens the table below, where nearly each key is a Ctrl combination.
QKeyCombination Ctrl(Qt::Key key)
{
    return QKeyCombination(Qt::ControlModifier, key);
}

// Where the key is pressed: a field is the find bar's.
enum class Focus { Editor, Field, Frame, Dialog };

// One row is one key press. The first fields set up the state before the key is looked up; taken
// and ran are what is expected of the lookup.
struct KeyRow {
    const char *name;
    QKeyCombination key;
    Focus origin;
    // The selection is made in the document's editor, whatever the origin is, so a Dialog row with
    // a selection can still expect the document's copy action to be enabled.
    bool hasSelection;
    bool clipboardHasText;
    bool frameEnabled;
    // When false, the document is closed after the focus widget was looked up. A row without a
    // document therefore needs the Frame or Dialog origin, since the field is a child of the
    // document window and goes with it.
    bool documentOpen;
    // True as soon as some menu item carries the key, even if its action turns out to be disabled.
    // Ctrl+X in the editor without a selection is taken, though no action runs.
    bool taken;
    // What the key leads to: the Edit menus' refresh when a menu of the
    // document opens first, then the action, if it is enabled by then.
    std::vector<std::string> ran;
};

class KeyRouting : public FrameFixture, public ::testing::WithParamInterface<KeyRow> {
protected:
    // Undoes what the body leaves behind on the frame and its document, also when an ASSERT ended
    // the body early.
    void TearDown() override
    {
        // The connected lambdas hold a reference to the body's local ran, which is gone by now. A
        // menu opening after this point would write into it if they stayed connected. Where the
        // document was closed, its menus have taken the connections with them, and disconnecting
        // again does nothing.
        for (const QMetaObject::Connection &connection : connections)
            QObject::disconnect(connection);
        frame.setFrameEnabled(true);
    }

    // Prefers the object name and falls back to the visible text, so an action without an object
    // name can still be named in a row's ran.
    static std::string nameOf(const QAction *action)
    {
        const QString name = action->objectName().isEmpty() ? action->text() : action->objectName();
        return name.toStdString();
    }

    std::vector<QMetaObject::Connection> connections;
};

TEST_P(KeyRouting, KeyGoesToTheFirstCarrier)
{
    const KeyRow &row = GetParam();
    doc->editor()->setBytes("<p>some text</p>");
    if (row.hasSelection)
        doc->editor()->select(3, 4);
    // The clipboard is set or cleared for each row, because it belongs to the application and not
    // to the fixture: text from an earlier row would otherwise enable Paste here.
    if (row.clipboardHasText)
        QApplication::clipboard()->setText(QStringLiteral("text"));
    else
        QApplication::clipboard()->clear();

    std::vector<std::string> ran;
    for (const char *menu : {"Edit1", "PopupMenu1"}) {
        // Both menus record the same label, so ran shows that an Edit menu opened but not which
        // one. The action's name can tell them apart, as with Copy2 from the editor and Copy1 from
        // the dialog. The connections are made while the document still exists.
        connections.push_back(QObject::connect(doc->findChild<QMenu *>(QString::fromLatin1(menu)), &QMenu::aboutToShow,
                                               [&ran] { ran.push_back("Edit1Click"); }));
    }
    // A widget without a parent, so it lies in neither the frame nor the document window. It is
    // the focus unless the origin names another.
    QWidget dialog;
    QWidget *focus = &dialog;
    if (row.origin == Focus::Editor)
        focus = editorView(doc);
    else if (row.origin == Focus::Field)
        focus = doc->findChild<QLineEdit *>(QStringLiteral("findField"));
    else if (row.origin == Focus::Frame)
        focus = frame.mdiArea();
    ASSERT_NE(focus, nullptr);
    if (!row.documentOpen) {
        doc->Close1Click();
        // A deleteLater is carried out by the event loop, which does not run here. Sending the
        // deferred deletes by hand makes the window really go before the scene is built.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(frame.docWindows().isEmpty());
    }
    // Comes right before the scene is built, so that setting up the document and closing it happen
    // with the frame still enabled.
    frame.setFrameEnabled(row.frameEnabled);

    const KeyScene scene = frame.keyScene(focus);
    const KeyCarrier carrier = findKeyCarrier(scene, row.key);
    EXPECT_EQ(bool(carrier), row.taken);
    if (carrier) {
        ASSERT_NE(carrier.item->action, nullptr);
        // As the router runs it: the menu opens first, so that the item's
        // enabled state is fresh.
        if (carrier.menu->open)
            carrier.menu->open();
        // The enabled state is asked only after the menu opened. For Ctrl+C in the dialog without
        // a selection, opening adds "Edit1Click", the item is then disabled, and ran stays
        // {"Edit1Click"}. The action is only named and not triggered, so rows for Exit1 or Print1
        // have no further effect.
        if (carrier.item->enabled())
            ran.push_back(nameOf(carrier.item->action));
    }
    // Also compared when nothing carried the key: ran must then be empty, which shows that the
    // lookup itself opened neither Edit menu.
    EXPECT_EQ(ran, row.ran);
}

// Names for the bare bools of the table. The compiler does not tell them apart, so a row must keep
// the order of KeyRow's fields: selection, clipboard, frame enabled, document open, taken.
constexpr bool Sel = true, NoSel = false, Clip = true, NoClip = false, Enabled = true, Disabled = false;
constexpr bool Doc = true, NoDoc = false, Taken = true, NotTaken = false;
constexpr Focus Editor = Focus::Editor, Field = Focus::Field, Frame = Focus::Frame, Dialog = Focus::Dialog;

// The same key appears with several origins, since the origin decides the result: Ctrl+X leads to
// Cut2 from the editor, to nothing from the field, and to Exit1 from the frame or the dialog. The
// name of each row becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyRouting,
    ::testing::Values(
        KeyRow{"EditorCtrlXCutsTheSelection", Ctrl(Qt::Key_X), Editor, Sel, NoClip, Enabled, Doc, Taken, {"Edit1Click", "Cut2"}},
        KeyRow{"EditorCtrlXWithoutSelectionDoesNothing", Ctrl(Qt::Key_X), Editor, NoSel, Clip, Enabled, Doc, Taken, {"Edit1Click"}},
        KeyRow{"EditorCtrlCCopiesTheSelection", Ctrl(Qt::Key_C), Editor, Sel, NoClip, Enabled, Doc, Taken, {"Edit1Click", "Copy2"}},
        KeyRow{"EditorCtrlCWithoutSelectionDoesNothing", Ctrl(Qt::Key_C), Editor, NoSel, NoClip, Enabled, Doc, Taken, {"Edit1Click"}},
        KeyRow{"EditorCtrlVPastes", Ctrl(Qt::Key_V), Editor, NoSel, Clip, Enabled, Doc, Taken, {"Edit1Click", "Paste2"}},
        KeyRow{"EditorCtrlVWithEmptyClipboardDoesNothing", Ctrl(Qt::Key_V), Editor, Sel, NoClip, Enabled, Doc, Taken, {"Edit1Click"}},
        KeyRow{"EditorCtrlASelectsAll", Ctrl(Qt::Key_A), Editor, NoSel, NoClip, Enabled, Doc, Taken, {"Edit1Click", "Selectall1"}},
        KeyRow{"EditorCtrlNNew", Ctrl(Qt::Key_N), Editor, NoSel, NoClip, Enabled, Doc, Taken, {"New1"}},
        KeyRow{"EditorCtrlOOpen", Ctrl(Qt::Key_O), Editor, NoSel, NoClip, Enabled, Doc, Taken, {"Open1"}},
        KeyRow{"EditorCtrlSSave", Ctrl(Qt::Key_S), Editor, NoSel, NoClip, Enabled, Doc, Taken, {"Save1"}},
        KeyRow{"EditorCtrlPPrint", Ctrl(Qt::Key_P), Editor, NoSel, NoClip, Enabled, Doc, Taken, {"Print1"}},
        // Nothing to take back in a text just set: the items are disabled.
        KeyRow{"EditorCtrlZGoesToTheEditMenusUndo", Ctrl(Qt::Key_Z), Editor, Sel, Clip, Enabled, Doc, Taken, {"Edit1Click"}},
        KeyRow{"EditorCtrlYGoesToTheEditMenusRedo", Ctrl(Qt::Key_Y), Editor, Sel, Clip, Enabled, Doc, Taken, {"Edit1Click"}},
        KeyRow{"EditorCtrlShiftZStaysWithTheEditor", QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z), Editor, Sel, Clip, Enabled, Doc, NotTaken, {}},
        KeyRow{"EditorCtrlF4ClosesTheDocumentFirst", Ctrl(Qt::Key_F4), Editor, NoSel, NoClip, Enabled, Doc, Taken, {"Close"}},
        KeyRow{"EditorCtrlF6NextDocument", Ctrl(Qt::Key_F6), Editor, NoSel, NoClip, Enabled, Doc, Taken, {"Next"}},
        KeyRow{"FieldCtrlXStaysWithTheField", Ctrl(Qt::Key_X), Field, Sel, NoClip, Enabled, Doc, NotTaken, {}},
        KeyRow{"FieldCtrlCStaysWithTheField", Ctrl(Qt::Key_C), Field, Sel, NoClip, Enabled, Doc, NotTaken, {}},
        KeyRow{"FieldCtrlVStaysWithTheField", Ctrl(Qt::Key_V), Field, NoSel, Clip, Enabled, Doc, NotTaken, {}},
        KeyRow{"FieldCtrlAStaysWithTheField", Ctrl(Qt::Key_A), Field, NoSel, NoClip, Enabled, Doc, NotTaken, {}},
        KeyRow{"FieldCtrlZStaysWithTheField", Ctrl(Qt::Key_Z), Field, NoSel, NoClip, Enabled, Doc, NotTaken, {}},
        KeyRow{"FieldCtrlYStaysWithTheField", Ctrl(Qt::Key_Y), Field, NoSel, NoClip, Enabled, Doc, NotTaken, {}},
        KeyRow{"FieldCtrlSSaves", Ctrl(Qt::Key_S), Field, NoSel, NoClip, Enabled, Doc, Taken, {"Save1"}},
        KeyRow{"FieldF3FindsNext", QKeyCombination(Qt::Key_F3), Field, NoSel, NoClip, Enabled, Doc, Taken, {"Findnext1"}},
        KeyRow{"FieldCtrlF4ClosesTheDocument", Ctrl(Qt::Key_F4), Field, NoSel, NoClip, Enabled, Doc, Taken, {"Close"}},
        KeyRow{"FrameCtrlXExits", Ctrl(Qt::Key_X), Frame, Sel, NoClip, Enabled, Doc, Taken, {"Exit1"}},
        KeyRow{"DialogCtrlXRunsTheDocumentsExit", Ctrl(Qt::Key_X), Dialog, Sel, NoClip, Enabled, Doc, Taken, {"Exit1"}},
        KeyRow{"DialogCtrlCCopiesTheActiveSelection", Ctrl(Qt::Key_C), Dialog, Sel, NoClip, Enabled, Doc, Taken, {"Edit1Click", "Copy1"}},
        KeyRow{"DialogCtrlCWithoutSelectionDoesNothing", Ctrl(Qt::Key_C), Dialog, NoSel, NoClip, Enabled, Doc, Taken, {"Edit1Click"}},
        KeyRow{"DialogCtrlASelectsAll", Ctrl(Qt::Key_A), Dialog, NoSel, NoClip, Enabled, Doc, Taken, {"Edit1Click", "Selectall1"}},
        KeyRow{"DialogCtrlVRunsPreview", Ctrl(Qt::Key_V), Dialog, NoSel, Clip, Enabled, Doc, Taken, {"Preview1"}},
        KeyRow{"DialogCtrlF4IsNotADocumentKey", Ctrl(Qt::Key_F4), Dialog, NoSel, NoClip, Enabled, Doc, NotTaken, {}},
        KeyRow{"DisabledFrameTakesNoKey", Ctrl(Qt::Key_X), Dialog, Sel, NoClip, Disabled, Doc, NotTaken, {}},
        KeyRow{"DisabledFrameTakesNoKeyFromTheEditor", Ctrl(Qt::Key_N), Editor, NoSel, NoClip, Disabled, Doc, NotTaken, {}},
        KeyRow{"FrameMenusCarryNoKeys", Ctrl(Qt::Key_N), Frame, NoSel, NoClip, Enabled, NoDoc, NotTaken, {}}),
    [](const ::testing::TestParamInfo<KeyRow> &info) { return std::string(info.param.name); });

} // namespace
