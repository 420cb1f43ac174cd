/*
 * Builds event names from level and currency data and hands them to the analytics service without
 * letting an exception reach the game. The reporting methods wrap their work in shielded(); design
 * and level events then go through sendNamed(), while currency and item events call the service
 * directly. getConsentValue() stands apart: it reads a preference through a small cache and is not
 * shielded.
 */
#include "game/services/custom_analytics.h"

#include <algorithm>
#include <exception>

#include "engine/engine.h"
#include "engine/log.h"
#include "game/core/pref_keys.h"
#include "sdk/services.h"

namespace {

void debugLine(const std::string& text) {
    engine::logger().debug(text);
}

// Runs `body` so that no failure of the analytics service reaches the game;
// a failure leaves one debug line instead.
template <class F>
void shielded(F&& body) {
    // The body runs before this function returns, so the callers' lambdas can capture their
    // arguments by reference. They also build the event name inside the body, which puts a failure
    // there under the same protection.
    try {
        body();
    } catch (const std::exception& e) {
        debugLine(std::string("Analytics: Error in Analytics: ") + e.what());
    } catch (...) {
        debugLine("Analytics: Error in Analytics: unknown exception");
    }
}

void sendNamed(const std::string& eventName) {
    // Sent before the debug line, so a throwing service leaves the error line and no line claiming
    // the event went out.
    sdk::services().analytics.logEvent(eventName);
    debugLine("Analytics: " + eventName);
}

}  // namespace

std::string CustomAnalytics::normalise(std::string name) {
    // Works on the by-value copy, so the caller's string is untouched. Spaces are replaced one for
    // one: two in a row give two underscores.
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

void CustomAnalytics::describe(engine::StaticClassBuilder& c) {
    using Two = void (*)(const std::string&, const std::string&);
    using Three = void (*)(const std::string&, const std::string&, const std::string&);
    c.op("logDesignEvent", &CustomAnalytics::logDesignEvent);
    // The casts pick one overload each, since the bare name would be ambiguous. Both overloads are
    // registered under the same name and differ by their number of arguments.
    c.op("logLevelStarted", static_cast<Two>(&CustomAnalytics::logLevelStarted));
    c.op("logLevelStarted", static_cast<Three>(&CustomAnalytics::logLevelStarted));
    c.op("logLevelFailed", static_cast<Two>(&CustomAnalytics::logLevelFailed));
    c.op("logLevelFailed", static_cast<Three>(&CustomAnalytics::logLevelFailed));
    c.op("logLevelCompleted", static_cast<Two>(&CustomAnalytics::logLevelCompleted));
    c.op("logLevelCompleted", static_cast<Three>(&CustomAnalytics::logLevelCompleted));
    c.op("spent_virtual_currency", &CustomAnalytics::spent_virtual_currency);
    c.op("earn_virtual_currency", &CustomAnalytics::earn_virtual_currency);
    c.op("upgrade_item", &CustomAnalytics::upgrade_item);
    c.op("getConsentValue", &CustomAnalytics::getConsentValue);
    c.op("normalise", &CustomAnalytics::normalise);
}

void CustomAnalytics::logDesignEvent(const std::string& eventName) {
    shielded([&] { sendNamed(normalise(eventName)); });
}

void CustomAnalytics::logLevelStarted(const std::string& level, const std::string& levelNo) {
    shielded([&] {
        const std::string lvl = normalise(level);
        // Level "Sky City" with number "3" gives "level_started_Sky_City_3". levelNo is joined as
        // it is, so a space in it would stay.
        sendNamed("level_started_" + lvl + "_" + levelNo);
        debugLine("Analytics: logLevelStarted:" + lvl + ":" + levelNo);
    });
}

void CustomAnalytics::logLevelStarted(const std::string& /*world*/, const std::string& level,
                                      const std::string& levelNo) {
    // Gives the same event name as the two-argument overload, so the service cannot tell the two
    // calls apart or see the world.
    shielded([&] { sendNamed("level_started_" + normalise(level) + "_" + levelNo); });
}

void CustomAnalytics::logLevelFailed(const std::string& level, const std::string& levelNo) {
    shielded([&] { sendNamed("level_failed_" + normalise(level) + "_" + levelNo); });
}

void CustomAnalytics::logLevelFailed(const std::string& world, const std::string& level,
                                     const std::string& levelNo) {
    shielded([&] {
        const std::string lvl = normalise(level);
        sendNamed("level_failed_" + lvl + "_" + levelNo);
        // The world appears in this debug line alone, without normalising; the event sent above
        // leaves it out.
        debugLine("Analytics: logLevelFailed:" + world + ":" + lvl + ":" + levelNo);
    });
}

void CustomAnalytics::logLevelCompleted(const std::string& level, const std::string& levelNo) {
    shielded([&] { sendNamed("level_completed_" + normalise(level) + "_" + levelNo); });
}

void CustomAnalytics::logLevelCompleted(const std::string& /*world*/, const std::string& level,
                                        const std::string& levelNo) {
    shielded([&] { sendNamed("level_completed_" + normalise(level) + "_" + levelNo); });
}

void CustomAnalytics::spent_virtual_currency(const std::string& currency, int amount) {
    // Bypasses sendNamed(), so success writes no debug line and the currency name keeps its
    // spaces. A failure still leaves the line from shielded().
    shielded(
        [&] { sdk::services().analytics.logEvent("spend_virtual_currency", currency, amount); });
}

void CustomAnalytics::earn_virtual_currency(const std::string& currency, int amount) {
    shielded(
        [&] { sdk::services().analytics.logEvent("earn_virtual_currency", currency, amount); });
}

void CustomAnalytics::upgrade_item(const std::string& name, const std::string& details) {
    // Both strings go out unchanged, without normalise().
    shielded([&] { sdk::services().analytics.logEvent("item_updrade", name, details); });
}

int CustomAnalytics::getConsentValue() {
    // The initial -1 forces a read on first use. A stored 0 or 1 is read again next time, so a
    // change shows up at once; a stored 2 is kept, and later changes stay unseen until
    // resetForNewProcess().
    if (ConsentValue <= 1)
        ConsentValue = engine::Engine::current().prefs().getInt(keys::ConsentValue, 0);
    return ConsentValue;
}

void CustomAnalytics::resetForNewProcess() {
    // Brings back the "not read yet" state, so the next getConsentValue() reads the preference
    // even if a larger value was cached.
    ConsentValue = -1;
}
