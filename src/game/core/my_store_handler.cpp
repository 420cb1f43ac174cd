/*
 * Keeps the coin balance in the preferences store and answers price and reward questions from
 * tables set in the scene. One bank stays reachable through myStoreInstance after awake has run.
 * Table lookups share one bounds-checked helper, so a number outside a table logs an error and
 * yields 0, or a refusal when asking about affordability. Nothing here deducts a price; the
 * balance changes only through setTotalCoins, and the two static helpers keep sums and counted
 * values within int before they are stored.
 */
#include "game/core/my_store_handler.h"

#include <cmath>
#include <limits>

#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "game/core/pref_keys.h"

void MyStoreHandler::describe(engine::ClassBuilder<MyStoreHandler>& c) {
    c.op("getTotalCoins", &MyStoreHandler::getTotalCoins);
    c.op("setTotalCoins", &MyStoreHandler::setTotalCoins);
    c.op("returnCostOfProduct", &MyStoreHandler::returnCostOfProduct);
    c.op("returnCostOfColor", &MyStoreHandler::returnCostOfColor);
    c.op("returnCostOfDecle", &MyStoreHandler::returnCostOfDecle);
    c.op("assignCoinsPerLevel", &MyStoreHandler::assignCoinsPerLevel);
    c.op("buyProduct", &MyStoreHandler::buyProduct);
    c.field("videoReward", &MyStoreHandler::videoReward);
}

void MyStoreHandler::awake() {
    if (!myStoreInstance) {
        myStoreInstance = this;
    } else if (myStoreInstance.get() != this) {
        // A bank arriving with a later scene would bring its own tables; the
        // first bank's stay for the whole run.
        engine().destroy(gameObject());
    }
    engine().keepAcrossLoads(gameObject());
}

int MyStoreHandler::getTotalCoins() {
    return engine().prefs().getInt(keys::totalCoins_Earned, 0);
}

void MyStoreHandler::setTotalCoins(int temp) {
    engine().prefs().setInt(keys::totalCoins_Earned, temp);
}

int MyStoreHandler::addCoins(int balance, int amount) {
    int sum = 0;
    // Overflow can only go towards the sign of amount, so that sign picks the limit: 2147483000 +
    // 1000 gives 2147483647.
    if (!__builtin_add_overflow(balance, amount, &sum))
        return sum;
    return amount > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
}

int MyStoreHandler::coinsFrom(double value) {
    // NaN fails both limit comparisons below and would reach lround, which has no meaningful
    // result for it.
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    // Rounds to the nearest coin, halves away from zero: 1234.5 becomes 1235.
    return static_cast<int>(std::lround(value));
}

namespace {

// Callers pass only numbers with an entry; a slip in the scene's tables is
// reported instead of reading past the table.
const int* entry(const std::vector<int>& table, int index, const char* tableName) {
    if (index < 0 || static_cast<std::size_t>(index) >= table.size()) {
        engine::logger().error(std::string("MyStoreHandler: ") + tableName + " has no entry " +
                               std::to_string(index));
        return nullptr;
    }
    return &table[static_cast<std::size_t>(index)];
}

// Here a missing entry and a price of 0 look the same; buyProduct tests the pointer itself to tell
// them apart.
int valueOr0(const int* value) {
    return value ? *value : 0;
}

}  // namespace

int MyStoreHandler::returnCostOfProduct(int productNumber) {
    return valueOr0(entry(costOfProduct, productNumber, "costOfProduct"));
}

int MyStoreHandler::returnCostOfColor(int colorNumber) {
    return valueOr0(entry(costOfColors, colorNumber, "costOfColors"));
}

int MyStoreHandler::returnCostOfDecle(int decleNumber) {
    return valueOr0(entry(costOfDecles, decleNumber, "costOfDecles"));
}

int MyStoreHandler::assignCoinsPerLevel(int levelNumber) {
    return valueOr0(entry(totalRewardsPerLevel, levelNumber, "totalRewardsPerLevel"));
}

bool MyStoreHandler::buyProduct(int productNumber) {
    // A vehicle without a price is never for sale.
    const int* price = entry(costOfProduct, productNumber, "costOfProduct");
    // A balance equal to the price is enough.
    return price && getTotalCoins() >= *price;
}
