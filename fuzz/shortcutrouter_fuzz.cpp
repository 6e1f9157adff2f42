// Random menu models and key sequences: the router never crashes; a key goes
// to no menu while the frame is disabled, and otherwise to an item carrying it
// in a menu within reach of where it was pressed, with nothing ranked before
// that item carrying the key, or to nothing when no reachable menu carries it;
// and the item runs only when its menu, opened first, leaves it enabled.
#include "shortcutrouter.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Few keys, so that menus often share one, as Ctrl+X and Ctrl+V are shared.
const QKeyCombination kKeys[] = {
    QKeyCombination(Qt::ControlModifier, Qt::Key_X),
    QKeyCombination(Qt::ControlModifier, Qt::Key_V),
    QKeyCombination(Qt::ControlModifier, Qt::Key_F4),
    QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_X),
    QKeyCombination(Qt::AltModifier, Qt::Key_X),
    QKeyCombination(Qt::NoModifier, Qt::Key_F1),
    QKeyCombination(Qt::NoModifier, Qt::Key_X),
    QKeyCombination(),
};
constexpr std::size_t kKeyCount = sizeof(kKeys) / sizeof(kKeys[0]);

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

struct Counts {
    int opens = 0;
    int runs = 0;
};

// Each item's enabled state as the menu shows it before it is opened, and as
// opening it makes it (as the Edit menu refreshes Cut and Paste).
struct ItemState {
    bool before = false;
    bool afterOpen = false;
    bool current = false;
};

struct Model {
    KeyScene scene;
    std::vector<std::unique_ptr<ItemState>> states;
    Counts counts;
};

RouteMenu makeMenu(FuzzedDataProvider &in, Model &model, bool withOpen, std::vector<ItemState *> &mine)
{
    RouteMenu menu;
    const int items = in.ConsumeIntegralInRange(0, 8);
    for (int i = 0; i < items; ++i) {
        auto state = std::make_unique<ItemState>();
        state->before = in.ConsumeBool();
        state->afterOpen = withOpen ? in.ConsumeBool() : state->before;
        state->current = state->before;
        ItemState *raw = state.get();
        mine.push_back(raw);
        model.states.push_back(std::move(state));

        RouteItem item;
        const std::size_t k = in.ConsumeIntegralInRange<std::size_t>(0, kKeyCount);
        if (k < kKeyCount)
            item.key = kKeys[k];
        item.enabled = [raw] { return raw->current; };
        if (in.ConsumeIntegralInRange(0, 7) != 0)
            item.run = [&model] { ++model.counts.runs; };
        menu.items.push_back(std::move(item));
    }
    if (withOpen) {
        menu.open = [&model, mine] {
            ++model.counts.opens;
            for (ItemState *state : mine)
                state->current = state->afterOpen;
        };
    }
    return menu;
}

bool carries(const RouteMenu &menu, QKeyCombination key)
{
    for (const RouteItem &item : menu.items) {
        if (item.key && *item.key == key)
            return true;
    }
    return false;
}

// The menus a key pressed at the scene's origin may reach, each with its rank:
// a key goes to nothing ranked after a menu that carries it. The document keys
// are out of reach from another window, the context menu from anywhere but
// the editor.
std::vector<std::pair<const RouteMenu *, int>> reachable(const KeyScene &scene)
{
    std::vector<std::pair<const RouteMenu *, int>> menus;
    if (scene.documentKeys && scene.origin != KeyOrigin::OtherWindow)
        menus.emplace_back(&*scene.documentKeys, 0);
    if (scene.contextMenu && scene.origin == KeyOrigin::Editor)
        menus.emplace_back(&*scene.contextMenu, 1);
    for (std::size_t i = 0; i < scene.menuBar.size(); ++i)
        menus.emplace_back(&scene.menuBar[i], 2 + int(i));
    return menus;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    Model model;
    KeyScene &scene = model.scene;
    scene.origin = static_cast<KeyOrigin>(in.ConsumeIntegralInRange(0, 2));
    scene.frameEnabled = in.ConsumeIntegralInRange(0, 7) != 0;
    for (const QKeyCombination key : kKeys) {
        if (in.ConsumeIntegralInRange(0, 3) == 0)
            scene.focusKeeps.push_back(key);
    }
    std::vector<ItemState *> documentStates, contextStates;
    if (in.ConsumeBool())
        scene.documentKeys = makeMenu(in, model, in.ConsumeBool(), documentStates);
    if (in.ConsumeBool())
        scene.contextMenu = makeMenu(in, model, in.ConsumeBool(), contextStates);
    const int menus = in.ConsumeIntegralInRange(0, 6);
    std::vector<std::vector<ItemState *>> barStates(static_cast<std::size_t>(menus));
    for (int m = 0; m < menus; ++m)
        scene.menuBar.push_back(makeMenu(in, model, in.ConsumeBool(), barStates[std::size_t(m)]));

    // Each item's state by its final place in the scene.
    const auto stateOf = [&](const RouteMenu *menu, const RouteItem *item) -> ItemState * {
        const auto index = std::size_t(item - menu->items.data());
        if (scene.documentKeys && menu == &*scene.documentKeys)
            return documentStates.at(index);
        if (scene.contextMenu && menu == &*scene.contextMenu)
            return contextStates.at(index);
        return barStates.at(std::size_t(menu - scene.menuBar.data())).at(index);
    };

    const std::vector<std::pair<const RouteMenu *, int>> reached = reachable(scene);
    while (in.remaining_bytes() > 0) {
        const QKeyCombination key = kKeys[in.ConsumeIntegralInRange<std::size_t>(0, kKeyCount - 1)];
        for (const auto &state : model.states)
            state->current = state->before;

        const KeyCarrier carrier = findKeyCarrier(scene, key);
        if (!scene.frameEnabled) {
            if (carrier)
                fail("a key went to a menu while the frame was disabled");
            continue;
        }
        if (std::find(scene.focusKeeps.cbegin(), scene.focusKeeps.cend(), key) != scene.focusKeeps.cend()) {
            if (carrier)
                fail("a key the focus keeps went to a menu");
            continue;
        }
        if (!carrier) {
            for (const auto &[menu, rank] : reached) {
                if (carries(*menu, key))
                    fail("a key that a reachable menu carries went nowhere");
            }
            continue;
        }
        const auto found = std::find_if(reached.cbegin(), reached.cend(), [&](const auto &m) { return m.first == carrier.menu; });
        if (found == reached.cend())
            fail("a key went to a menu out of reach from where it was pressed");
        if (carrier.item < carrier.menu->items.data() || carrier.item >= carrier.menu->items.data() + carrier.menu->items.size())
            fail("the carrier's item is not in its menu");
        if (!carrier.item->key || *carrier.item->key != key)
            fail("the carrier does not carry the key");
        for (const RouteItem *earlier = carrier.menu->items.data(); earlier < carrier.item; ++earlier) {
            if (earlier->key && *earlier->key == key)
                fail("an item higher in the same menu carries the key");
        }
        for (const auto &[menu, rank] : reached) {
            if (rank < found->second && carries(*menu, key))
                fail("a menu ranked before the carrier's carries the key");
        }

        const ItemState *state = stateOf(carrier.menu, carrier.item);
        const bool enabledOnceOpen = carrier.menu->open ? state->afterOpen : state->before;
        const Counts before = model.counts;
        runKeyCarrier(carrier);
        const int opened = model.counts.opens - before.opens;
        const int ran = model.counts.runs - before.runs;
        if (opened != (carrier.menu->open ? 1 : 0))
            fail("the carrier's menu was not opened exactly once");
        if (ran > 1)
            fail("one key ran more than one item");
        if (ran != (enabledOnceOpen && carrier.item->run ? 1 : 0))
            fail("the carrier ran although disabled once its menu opened, or did not run although enabled");
    }
    return 0;
}
