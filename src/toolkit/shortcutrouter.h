#pragma once

#include <QKeyCombination>
#include <QObject>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QWidget;

// The keys that menus carry, as the router sees them: menus of items, each
// item with its key, its enabled state and what it runs.
struct RouteItem {
    std::optional<QKeyCombination> key;
    std::function<bool()> enabled;
    std::function<void()> run;
    // The menu action it stands for, when it comes from a real menu.
    QAction *action = nullptr;
};

struct RouteMenu {
    // What opening the menu runs first, such as refreshing its items.
    std::function<void()> open;
    std::vector<RouteItem> items;
};

// Where the key was pressed.
enum class KeyOrigin {
    Editor,       // a document's editor
    FrameWindow,  // elsewhere in the frame
    OtherWindow,  // another window of the program, such as the colour dialog
};

// The menus a key may go to, at the moment it is pressed.
struct KeyScene {
    KeyOrigin origin = KeyOrigin::OtherWindow;
    bool frameEnabled = true;
    std::optional<RouteMenu> documentKeys;  // Ctrl+F4 and Ctrl+F6 while a document is active
    std::optional<RouteMenu> contextMenu;   // the focused editor's context menu
    std::vector<RouteMenu> menuBar;         // left to right, the active document's merged in
    // Keys the focused widget edits with, which no menu takes from it.
    std::vector<QKeyCombination> focusKeeps;
};

// The keys a text field edits with (cut, copy, paste, select all, undo,
// redo): without them, a field would lose Ctrl+V to Preview and Ctrl+X to
// Exit.
std::vector<QKeyCombination> textFieldKeys();

struct KeyCarrier {
    const RouteMenu *menu = nullptr;
    const RouteItem *item = nullptr;
    explicit operator bool() const { return item != nullptr; }
};

// The first item carrying `key`, enabled or not: the document keys first,
// then (from the editor) the context menu, then the menu bar left to right,
// each menu top to bottom. Nothing while the frame is disabled, nor for a key
// the focus keeps.
KeyCarrier findKeyCarrier(const KeyScene &scene, QKeyCombination key);

// Opens the carrier's menu, so that its enabled state is fresh, then runs the
// item if it is enabled. The key is used up either way.
void runKeyCarrier(const KeyCarrier &carrier);

// A real menu as the router sees it: opening it emits its aboutToShow.
RouteMenu routeMenuOf(QMenu *menu);

// Routes key presses of the whole program through the scene that `scene`
// builds for the focused widget, ahead of Qt's own shortcut handling (which
// gives up on a key two actions share) and of widgets that keep editing keys
// for themselves. Keys no menu carries reach the widget as usual.
class ShortcutRouter : public QObject {
    Q_OBJECT
public:
    using SceneBuilder = std::function<KeyScene(QWidget *focus)>;

    ShortcutRouter(SceneBuilder scene, QObject *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SceneBuilder scene_;
};
