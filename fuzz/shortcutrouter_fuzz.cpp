// Random menu models and key sequences: the router never crashes, a key goes
// to at most one carrier, that carrier is the first one carrying the key in
// the order the scene offers its menus, and it runs only when its menu, opened
// first, leaves it enabled.
#include "shortcutrouter.h"

#include <fuzzer/FuzzedDataProvider.h>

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

// The order the router promises: the document keys (not from another
// window), the context menu (only from the editor), then the bar.
std::vector<const RouteMenu *> offeredMenus(const KeyScene &scene)
{
    std::vector<const RouteMenu *> offered;
    if (!scene.frameEnabled)
        return offered;
    if (scene.origin != KeyOrigin::OtherWindow && scene.documentKeys)
        offered.push_back(&*scene.documentKeys);
    if (scene.origin == KeyOrigin::Editor && scene.contextMenu)
        offered.push_back(&*scene.contextMenu);
    for (const RouteMenu &menu : scene.menuBar)
        offered.push_back(&menu);
    return offered;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    Model model;
    KeyScene &scene = model.scene;
    scene.origin = static_cast<KeyOrigin>(in.ConsumeIntegralInRange(0, 2));
    scene.frameEnabled = in.ConsumeIntegralInRange(0, 7) != 0;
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

    const std::vector<const RouteMenu *> offered = offeredMenus(scene);
    while (in.remaining_bytes() > 0) {
        const QKeyCombination key = kKeys[in.ConsumeIntegralInRange<std::size_t>(0, kKeyCount - 1)];
        for (const auto &state : model.states)
            state->current = state->before;

        const RouteMenu *expectedMenu = nullptr;
        const RouteItem *expectedItem = nullptr;
        for (const RouteMenu *menu : offered) {
            for (const RouteItem &item : menu->items) {
                if (item.key && *item.key == key) {
                    expectedMenu = menu;
                    expectedItem = &item;
                    break;
                }
            }
            if (expectedItem)
                break;
        }

        const KeyCarrier carrier = findKeyCarrier(scene, key);
        if (carrier.item != expectedItem || (expectedItem && carrier.menu != expectedMenu))
            fail("the key went to another carrier than the first one offered");
        if (!carrier)
            continue;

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
