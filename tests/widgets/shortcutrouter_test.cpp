// The key routing model, headless: a table of key presses against the
// document window's menus as the program builds them.
#include "shortcutrouter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const QKeyCombination Ctrl(Qt::Key key)
{
    return QKeyCombination(Qt::ControlModifier, key);
}

// A document window's menus with the frame's merged in, and a log of what ran.
class DocumentMenus {
public:
    // Set these before calling scene(). The frame and document flags are read while the scene is
    // built, the selection and clipboard flags only when Edit1Click() runs.
    bool hasSelection = false;
    bool clipboardHasText = false;
    bool frameEnabled = true;
    bool documentOpen = true;
    std::vector<std::string> ran;

    // The scene's lambdas hold `this` and pointers to the flags below, so this object must stay in
    // place and outlive the scene.
    KeyScene scene(KeyOrigin origin)
    {
        KeyScene scene;
        scene.origin = origin;
        scene.frameEnabled = frameEnabled;
        if (documentOpen) {
            // These keys count for the editor but not for another window: Ctrl+F4 from a dialog is
            // not taken.
            scene.documentKeys = RouteMenu{{}, {item("CloseDocument", Ctrl(Qt::Key_F4)), item("NextDocument", Ctrl(Qt::Key_F6))}};
            // For a key from the editor this menu comes before the menu bar, so Ctrl+X there gives
            // Cut2 and not Exit or Cut1. Its handler runs only if the menu carries the key: Ctrl+N
            // logs "New" alone.
            scene.contextMenu = RouteMenu{[this] { Edit1Click(); },
                                          {item("Cut2", Ctrl(Qt::Key_X), &cut2), item("Copy2", Ctrl(Qt::Key_C), &copy2),
                                           item("Paste2", Ctrl(Qt::Key_V), &paste2), item("Delete2", std::nullopt)}};
            // Must stay ahead of the edit menu, since the first carrier wins. From a dialog Ctrl+X
            // therefore finds Exit before Cut1 and Ctrl+V finds Preview before Paste1, while
            // Ctrl+C, absent here, goes on to Copy1.
            scene.menuBar.push_back(RouteMenu{
                {},
                {item("New", Ctrl(Qt::Key_N)), item("Open", Ctrl(Qt::Key_O)), item("Close", std::nullopt),
                 item("Save", Ctrl(Qt::Key_S)), item("Saveas", std::nullopt), item("Print", Ctrl(Qt::Key_P)),
                 item("Printersetup", std::nullopt), item("Preview", Ctrl(Qt::Key_V)), item("Exit", Ctrl(Qt::Key_X))}});
            scene.menuBar.push_back(RouteMenu{
                [this] { Edit1Click(); },
                {item("Cut1", Ctrl(Qt::Key_X), &cut1), item("Copy1", Ctrl(Qt::Key_C), &copy1),
                 item("Paste1", Ctrl(Qt::Key_V), &paste1), item("Delete1", std::nullopt, &delete1),
                 item("Selectall", Ctrl(Qt::Key_A))}});
            scene.menuBar.push_back(RouteMenu{{}, {item("Wordwrap", std::nullopt), item("Is", std::nullopt), item("Ds", std::nullopt)}});
        } else {
            // No item here has a key, so with no document open Ctrl+N is not taken.
            scene.menuBar.push_back(RouteMenu{{}, {item("FrameNew", std::nullopt), item("FrameOpen", std::nullopt), item("FrameExit", std::nullopt)}});
        }
        scene.menuBar.push_back(RouteMenu{{}, {item("Tile", std::nullopt), item("Cascade", std::nullopt), item("Arrange", std::nullopt)}});
        return scene;
    }

private:
    // The flag is passed by address and read when asked, not when the scene is built, because
    // Edit1Click() changes it in between. Items without a flag of their own point to `always`. The
    // name is kept as a bare pointer, so pass a literal.
    RouteItem item(const char *name, std::optional<QKeyCombination> key, const bool *enabled = &always)
    {
        return RouteItem{key, [enabled] { return *enabled; }, [this, name] { ran.push_back(name); }};
    }

    void Edit1Click()
    {
        // Logged like any item, so the expected lists show that it ran and that it ran before the
        // item.
        ran.push_back("Edit1Click");
        // Sets both menus' items at once. Without a selection, Ctrl+X in the editor logs
        // "Edit1Click" and then stops, as cut2 is now false.
        paste1 = paste2 = clipboardHasText;
        cut1 = cut2 = copy1 = copy2 = delete1 = hasSelection;
    }

    // Every carrier starts enabled, as a new window's do.
    static inline const bool always = true;
    // Starting enabled makes the order visible: if the flags were read before Edit1Click() ran,
    // Ctrl+X without a selection would wrongly log "Cut2".
    bool cut1 = true, cut2 = true, copy1 = true, copy2 = true, paste1 = true, paste2 = true, delete1 = true;
};

// The table fills these fields by position, so a new or moved field means changing every row.
struct KeyRow {
    const char *name;
    QKeyCombination key;
    KeyOrigin origin;
    bool hasSelection;
    bool clipboardHasText;
    bool frameEnabled;
    bool documentOpen;
    // Whether a carrier was found, apart from whether its item ran: a disabled item still takes
    // the key, so it does not pass on to a later menu with the same key.
    bool taken;
    std::vector<std::string> ran;
};

class ShortcutRouting : public ::testing::TestWithParam<KeyRow> {};

TEST_P(ShortcutRouting, KeyGoesToTheFirstCarrier)
{
    const KeyRow &row = GetParam();
    DocumentMenus menus;
    menus.hasSelection = row.hasSelection;
    menus.clipboardHasText = row.clipboardHasText;
    menus.frameEnabled = row.frameEnabled;
    menus.documentOpen = row.documentOpen;

    // Built after the flags are set, because it reads two of them at once.
    const KeyScene scene = menus.scene(row.origin);
    const KeyCarrier carrier = findKeyCarrier(scene, row.key);
    EXPECT_EQ(bool(carrier), row.taken);
    if (carrier)
        runKeyCarrier(carrier);
    // Checked for keys not taken as well: the search for a carrier must then leave the log empty,
    // without even "Edit1Click".
    EXPECT_EQ(menus.ran, row.ran);
}

// Names for the table's columns. All are plain bool, so the compiler will not notice two that are
// swapped in a row.
constexpr bool Sel = true, NoSel = false, Clip = true, NoClip = false, Enabled = true, Disabled = false;
constexpr bool Doc = true, NoDoc = false, Taken = true, NotTaken = false;
constexpr KeyOrigin Editor = KeyOrigin::Editor, Frame = KeyOrigin::FrameWindow, Dialog = KeyOrigin::OtherWindow;

// Rows sharing a key differ in origin or state, which is what picks the carrier: Ctrl+X gives Cut2
// from the editor, Exit from the frame or a dialog, and nothing when the frame is disabled. Each
// row's name becomes part of its test's name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Keys, ShortcutRouting,
    ::testing::Values(
        KeyRow{"EditorCtrlXCutsTheSelection", Ctrl(Qt::Key_X), Editor, Sel, NoClip, Enabled, Doc, Taken, {"Edit1Click", "Cut2"}},
        KeyRow{"EditorCtrlXWithoutSelectionDoesNothing", Ctrl(Qt::Key_X), Editor, NoSel, Clip, Enabled, Doc, Taken, {"Edit1Click"}},
        KeyRow{"EditorCtrlCCopiesTheSelection", Ctrl(Qt::Key_C), Editor, Sel, NoClip, Enabled, Doc, Taken, {"Edit1Click", "Copy2"}},
        KeyRow{"EditorCtrlCWithoutSelectionDoesNothing", Ctrl(Qt::Key_C), Editor, NoSel, NoClip, Enabled, Doc, Taken, {"Edit1Click"}},
        KeyRow{"EditorCtrlVPastes", Ctrl(Qt::Key_V), Editor, NoSel, Clip, Enabled, Doc, Taken, {"Edit1Click", "Paste2"}},
        KeyRow{"EditorCtrlVWithEmptyClipboardDoesNothing", Ctrl(Qt::Key_V), Editor, Sel, NoClip, Enabled, Doc, Taken, {"Edit1Click"}},
        KeyRow{"EditorCtrlASelectsAll", Ctrl(Qt::Key_A), Editor, NoSel, NoClip, Enabled, Doc, Taken, {"Edit1Click", "Selectall"}},
        KeyRow{"EditorCtrlNNew", Ctrl(Qt::Key_N), Editor, NoSel, NoClip, Enabled, Doc, Taken, {"New"}},
        KeyRow{"EditorCtrlOOpen", Ctrl(Qt::Key_O), Editor, NoSel, NoClip, Enabled, Doc, Taken, {"Open"}},
        KeyRow{"EditorCtrlSSave", Ctrl(Qt::Key_S), Editor, NoSel, NoClip, Enabled, Doc, Taken, {"Save"}},
        KeyRow{"EditorCtrlPPrint", Ctrl(Qt::Key_P), Editor, NoSel, NoClip, Enabled, Doc, Taken, {"Print"}},
        KeyRow{"EditorCtrlZStaysWithTheEditor", Ctrl(Qt::Key_Z), Editor, Sel, Clip, Enabled, Doc, NotTaken, {}},
        KeyRow{"EditorCtrlF4ClosesTheDocumentFirst", Ctrl(Qt::Key_F4), Editor, NoSel, NoClip, Enabled, Doc, Taken, {"CloseDocument"}},
        KeyRow{"EditorCtrlF6NextDocument", Ctrl(Qt::Key_F6), Editor, NoSel, NoClip, Enabled, Doc, Taken, {"NextDocument"}},
        KeyRow{"FrameCtrlXExits", Ctrl(Qt::Key_X), Frame, Sel, NoClip, Enabled, Doc, Taken, {"Exit"}},
        KeyRow{"DialogCtrlXRunsTheDocumentsExit", Ctrl(Qt::Key_X), Dialog, Sel, NoClip, Enabled, Doc, Taken, {"Exit"}},
        KeyRow{"DialogCtrlCCopiesTheActiveSelection", Ctrl(Qt::Key_C), Dialog, Sel, NoClip, Enabled, Doc, Taken, {"Edit1Click", "Copy1"}},
        KeyRow{"DialogCtrlCWithoutSelectionDoesNothing", Ctrl(Qt::Key_C), Dialog, NoSel, NoClip, Enabled, Doc, Taken, {"Edit1Click"}},
        KeyRow{"DialogCtrlASelectsAll", Ctrl(Qt::Key_A), Dialog, NoSel, NoClip, Enabled, Doc, Taken, {"Edit1Click", "Selectall"}},
        KeyRow{"DialogCtrlVRunsPreview", Ctrl(Qt::Key_V), Dialog, NoSel, Clip, Enabled, Doc, Taken, {"Preview"}},
        KeyRow{"DialogCtrlF4IsNotADocumentKey", Ctrl(Qt::Key_F4), Dialog, NoSel, NoClip, Enabled, Doc, NotTaken, {}},
        KeyRow{"DisabledFrameTakesNoKey", Ctrl(Qt::Key_X), Dialog, Sel, NoClip, Disabled, Doc, NotTaken, {}},
        KeyRow{"DisabledFrameTakesNoKeyFromTheEditor", Ctrl(Qt::Key_N), Editor, NoSel, NoClip, Disabled, Doc, NotTaken, {}},
        KeyRow{"FrameMenusCarryNoKeys", Ctrl(Qt::Key_N), Frame, NoSel, NoClip, Enabled, NoDoc, NotTaken, {}}),
    [](const ::testing::TestParamInfo<KeyRow> &info) { return std::string(info.param.name); });

} // namespace
