/*
 * Sells and remembers paints and decals per vehicle and shows the current ones on a model. The
 * functions in the namespace keep no state between calls: ownership comes from the status keys,
 * coins from the bank and the choice from the preferences. buy records ownership only, so a caller
 * that wants the item worn calls choose after it. VehiclePaint::apply settles on a preview or the
 * stored choice and walks the object tree with it.
 */
#include "game/garage/paint_shop.h"

#include <algorithm>
#include <array>
#include <functional>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/render.h"
#include "game/core/game_constant.h"
#include "game/core/my_store_handler.h"

namespace paint {

namespace {

constexpr std::array<engine::Color, kColorCount> kPalette = {{
    {0, 0, 0, 1},                 // the vehicle's own, filled in by colorAt
    {0.9f, 0.9f, 0.92f, 1.0f},    // pearl white
    {0.05f, 0.05f, 0.06f, 1.0f},  // gloss black
    {0.85f, 0.08f, 0.1f, 1.0f},   // racing red
    {0.1f, 0.35f, 0.95f, 1.0f},   // electric blue
    {1.0f, 0.5f, 0.05f, 1.0f},    // sunset orange
    {0.35f, 0.9f, 0.15f, 1.0f},   // lime
    {0.6f, 0.15f, 0.85f, 1.0f},   // violet
}};

constexpr std::array<const char*, kDecleCount> kDecleNames = {"None",     "Stripes",  "Side line",
                                                              "Chequers", "Chevrons", "Roundel"};

bool inRange(Kind kind, int index) {
    return index >= 0 && index < count(kind);
}

}  // namespace

const char* decleName(int index) {
    return index >= 0 && index < kDecleCount ? kDecleNames[static_cast<std::size_t>(index)] : "";
}

engine::Color colorAt(int index, const engine::Color& base) {
    if (index <= 0 || index >= kColorCount)
        return base;
    return kPalette[static_cast<std::size_t>(index)];
}

int count(Kind kind) {
    return kind == Kind::Color ? kColorCount : kDecleCount;
}

std::string choiceKey(Kind kind, int car) {
    return (kind == Kind::Color ? "CarColor" : "CarDecle") + std::to_string(car);
}

bool owned(Kind kind, int car, int index) {
    // An index outside the kind's range counts as not owned, without asking GameConstant.
    if (!inRange(kind, index))
        return false;
    const int status = kind == Kind::Color ? GameConstant::GetColorStatus(car, index)
                                           : GameConstant::GetDecleStatus(car, index);
    return status != 0;
}

int price(Kind kind, int index) {
    MyStoreHandler* bank = MyStoreHandler::myStoreInstance.get();
    if (!bank || !inRange(kind, index))
        return 0;
    return kind == Kind::Color ? bank->returnCostOfColor(index) : bank->returnCostOfDecle(index);
}

int chosen(Kind kind, int car) {
    const int index = engine::Engine::current().prefs().getInt(choiceKey(kind, car), 0);
    // owned also rejects an index out of range, so one test covers both cases.
    return owned(kind, car, index) ? index : 0;
}

Purchase buy(Kind kind, int car, int index) {
    if (!inRange(kind, index))
        return Purchase::NoSuchItem;
    // Tested before any coins move, so a second press on an item already bought costs nothing.
    if (owned(kind, car, index))
        return Purchase::AlreadyOwned;
    MyStoreHandler* bank = MyStoreHandler::myStoreInstance.get();
    if (!bank) {
        engine::logger().error("paint shop: no MyStoreHandler; nothing can be bought");
        return Purchase::NoBank;
    }
    // A negative price counts as 0; otherwise the subtraction below would add coins.
    const int cost = std::max(0, price(kind, index));
    const int balance = bank->getTotalCoins();
    // A balance equal to the cost is enough: 500 coins buy an item at 500 and leave 0, while 499
    // are refused.
    if (balance < cost)
        return Purchase::TooFewCoins;
    bank->setTotalCoins(balance - cost);
    if (kind == Kind::Color)
        GameConstant::SetColorStatus(car, index);
    else
        GameConstant::SetDecleStatus(car, index);
    return Purchase::Bought;
}

bool choose(Kind kind, int car, int index) {
    if (!owned(kind, car, index))
        return false;
    engine::Engine::current().prefs().setInt(choiceKey(kind, car), index);
    return true;
}

}  // namespace paint

void VehiclePaint::describe(engine::ClassBuilder<VehiclePaint>& c) {
    c.op("apply", &VehiclePaint::apply);
    c.field("carNumber", &VehiclePaint::carNumber);
    c.field("previewColor", &VehiclePaint::previewColor);
    c.field("previewDecle", &VehiclePaint::previewDecle);
}

int VehiclePaint::shownColor() const {
    // 0 is a real preview, the vehicle's own colour, so only negative values fall back to the
    // stored choice.
    return previewColor >= 0 ? previewColor : paint::chosen(paint::Kind::Color, carNumber);
}

int VehiclePaint::shownDecle() const {
    return previewDecle >= 0 ? previewDecle : paint::chosen(paint::Kind::Decle, carNumber);
}

void VehiclePaint::apply() {
    const engine::Color colour = paint::colorAt(shownColor(), baseColor);
    const std::string decal = "Decal" + std::to_string(shownDecle());
    // The lambda calls itself by name, which needs a declared type; with auto it could not be used
    // in its own initializer.
    std::function<void(engine::GameObject&)> visit = [&](engine::GameObject& o) {
        for (engine::GameObject* c : o.children()) {
            // Index 0 gives the name "Decal0"; where no child has it, every "Decal" child goes off
            // and the bare paint shows.
            if (c->name.starts_with("Decal"))
                c->setActive(c->name == decal);
            if (auto* r = c->getComponent<engine::MeshRenderer>(); r && r->material.name == "Paint")
                r->material.color = colour;
            visit(*c);
        }
    };
    visit(gameObject());
}
