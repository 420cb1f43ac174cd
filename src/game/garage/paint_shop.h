#pragma once
// The garage's paint shop: paints and decals per vehicle, bought with coins
// through the coin bank and chosen per vehicle. Ownership is kept under the
// colour and decal status keys of GameConstant (index 0 is always owned);
// the choice under a key of its own per vehicle ("CarColor3", "CarDecle3").
// VehiclePaint shows the choice (or a preview) on a vehicle's body.

#include <string>

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/reflect.h"
#include "engine/ui.h"

namespace paint {

enum class Kind { Color, Decle };

inline constexpr int kColorCount = 8;
inline constexpr int kDecleCount = 6;  // decal 0 is the bare paint

// Decal names as the shop labels them.
const char* decleName(int index);

// Paint `index`: 0 is the vehicle's own colour `base`, the others a shared
// palette. Out of range answers `base`.
engine::Color colorAt(int index, const engine::Color& base);

int count(Kind kind);
std::string choiceKey(Kind kind, int car);  // "CarColor" / "CarDecle" + car
bool owned(Kind kind, int car, int index);  // the status key holds non-zero
int price(Kind kind, int index);            // from the coin bank's tables; 0 without a bank

// The chosen index; 0 when none is stored or the stored one is out of range
// or not owned (a damaged or hand-edited store never shows an unpaid item).
int chosen(Kind kind, int car);

enum class Purchase { Bought, AlreadyOwned, TooFewCoins, NoSuchItem, NoBank };
// Charges the price once and stores ownership; with too few coins, or an
// index out of range, nothing changes. The balance never goes below zero.
Purchase buy(Kind kind, int car, int index);

// Stores the choice when the item is owned; false (and nothing stored) otherwise.
bool choose(Kind kind, int car, int index);

}  // namespace paint

// Shows a vehicle's paint and decal on its body: every MeshRenderer below
// it whose material is named "Paint" takes the colour, and of the children
// "Decal1" … only the chosen one is active. It applies the stored choice
// when enabled; the garage previews other items through `preview`.
class VehiclePaint : public engine::Behaviour {
    STUNT_BEHAVIOUR(VehiclePaint)

    int carNumber = 0;
    engine::Color baseColor{};  // paint 0
    int previewColor = -1;      // -1: the stored choice
    int previewDecle = -1;

    void onEnable() override { apply(); }
    void apply();
    int shownColor() const;  // what apply() shows now
    int shownDecle() const;
};
