#pragma once
// The coin bank: the one owner of the coin balance and of the price and
// reward tables set in the scene. The balance lives only in the preferences
// store ("totalCoins_Earned"), read on every request and written on every
// change, so there is no second copy that could drift.

#include <vector>

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/reflect.h"

class MyStoreHandler : public engine::Behaviour {
    STUNT_BEHAVIOUR(MyStoreHandler)

    // The live bank: the first one created; later ones destroy themselves.
    static inline engine::Ref<MyStoreHandler> myStoreInstance;

    // Scene configuration; no operation writes these.
    std::vector<int> totalRewardsPerLevel;  // coins per level number
    std::vector<int> costOfProduct;         // vehicle price by vehicle number (from 0)
    std::vector<int> costOfColors;          // colour price by colour index
    std::vector<int> costOfDecles;          // decal price by decal index
    int videoReward = 0;                    // coins for one rewarded video in the menu

    // Claims the slot or, as a late duplicate, destroys its own object; the
    // object survives scene loads either way.
    void awake() override;

    int getTotalCoins();           // the stored balance, 0 when absent
    void setTotalCoins(int temp);  // replaces the balance (it does not add)
    int returnCostOfProduct(int productNumber);
    int returnCostOfColor(int colorNumber);
    int returnCostOfDecle(int decleNumber);
    int assignCoinsPerLevel(int levelNumber);
    // Whether the balance covers the vehicle's price; changes nothing.
    bool buyProduct(int productNumber);

    // balance + amount, held at the int limits instead of wrapping: a
    // balance near the limit or a huge reward must not turn negative.
    static int addCoins(int balance, int amount);
    // A counted coin value (a tween's float) as a balance, held at the limits.
    static int coinsFrom(double value);
};
