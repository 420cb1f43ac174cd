#pragma once
// The one place the game reports analytics events. Names are normalised
// (each space becomes "_"), every event writes a debug line, and no failure
// of the analytics service ever reaches the caller.

#include <string>
#include <string_view>

#include "engine/reflect.h"

class CustomAnalytics {
  public:
    static constexpr std::string_view kTypeName = "CustomAnalytics";
    static void describe(engine::StaticClassBuilder& c);  // its operations, by name

    // Cached consent for analytics; -1 = not read yet.
    static inline int ConsentValue = -1;

    static void logDesignEvent(const std::string& eventName);
    // "level_started_" + level + "_" + levelNo; world is not part of the event.
    static void logLevelStarted(const std::string& level, const std::string& levelNo);
    static void logLevelStarted(const std::string& world, const std::string& level,
                                const std::string& levelNo);
    // "level_failed_" + level + "_" + levelNo.
    static void logLevelFailed(const std::string& level, const std::string& levelNo);
    static void logLevelFailed(const std::string& world, const std::string& level,
                               const std::string& levelNo);
    // "level_completed_" + level + "_" + levelNo.
    static void logLevelCompleted(const std::string& level, const std::string& levelNo);
    static void logLevelCompleted(const std::string& world, const std::string& level,
                                  const std::string& levelNo);
    // "spend_virtual_currency" with the int parameter `currency` = amount.
    static void spent_virtual_currency(const std::string& currency, int amount);
    // "earn_virtual_currency" with the int parameter `currency` = amount.
    static void earn_virtual_currency(const std::string& currency, int amount);
    // "item_updrade" with the string parameter `name` = details.
    static void upgrade_item(const std::string& name, const std::string& details);

    // The "ConsentValue" preference (0 when absent). Values up to 1 are read
    // again at every call; a larger one stays cached for the process.
    static int getConsentValue();

    // Each space becomes "_"; nothing else changes.
    static std::string normalise(std::string name);

    // Puts every field back to its default, as a fresh process would see them.
    static void resetForNewProcess();
};
