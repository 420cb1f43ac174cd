// The runner's view of the player's records: best times and medals per
// level, the ghost shown and recorded in the gameplay scene, and a command
// that forgets a level's record (so a scenario runs the same on a used data
// folder).

#include <string>

#include "engine/physics/colliders.h"
#include "engine/physics/rigid_body.h"
#include "engine/render.h"
#include "game/gameplay/game_play_script_handler.h"
#include "game/records/ghost.h"
#include "game/records/records.h"
#include "game/records/run_records.h"
#include "headless/dump.h"
#include "headless/runner.h"

namespace headless {

namespace {

// Skips a component whose object is about to be destroyed, so a scene's old records aren't
// reported in place of the new ones. The callers must handle null, which is what scenes without
// the component give.
RunRecords* liveRecords(Runner& r) {
    for (RunRecords* rec : r.engine().findObjectsOfType<RunRecords>())
        if (!rec->gameObject().pendingDestroy())
            return rec;
    return nullptr;
}

nlohmann::json medalsJson(const scenes::MedalTimes& m) {
    return {{"gold", floatJson(m.gold)},
            {"silver", floatJson(m.silver)},
            {"bronze", floatJson(m.bronze)}};
}

// Goes through the levels of the game data, so each has an entry even if it was never finished. It
// reads the preferences and needs no gameplay scene; just "last_run" depends on a live component.
nlohmann::json recordsJson(Runner& r) {
    nlohmann::json out = nlohmann::json::object();
    records::BestTimes best(r.engine().prefs());
    const auto& levels = r.host().assets().levels;
    for (const scenes::LevelData& l : levels) {
        const std::optional<float> b = best.best(l.number);
        const records::MedalTargets t{l.medals.gold, l.medals.silver, l.medals.bronze};
        // The medal is worked out from the stored time and the current targets. Without a time,
        // medalFor isn't called: "best" is null and the medal is the name of Medal::None.
        out["level_" + std::to_string(l.number)] = {
            {"best", b ? floatJson(*b) : nullptr},
            {"medal", records::medalName(b ? records::medalFor(*b, t) : records::Medal::None)},
            {"targets", medalsJson(l.medals)}};
    }
    // Null until the live component has a result, so a scenario can tell "no run finished" from a
    // slow run.
    nlohmann::json last = nullptr;
    if (RunRecords* rec = liveRecords(r))
        if (const auto& res = rec->lastResult()) {
            last = {{"seconds", floatJson(res->seconds)},
                    {"new_best", res->newBest},
                    {"previous_best", res->previousBest ? floatJson(*res->previousBest) : nullptr},
                    {"medal", records::medalName(res->medal)},
                    {"next_target", res->nextTarget ? floatJson(*res->nextTarget) : nullptr}};
        }
    out["last_run"] = last;
    return out;
}

// Needs both the controller, for the level, and the records component, for the ghost; if either is
// missing the whole section is null.
nlohmann::json ghostJson(Runner& r) {
    GamePlayScript_Handler* gp = GamePlayScript_Handler::gph.get();
    RunRecords* rec = liveRecords(r);
    if (!gp || !rec)
        return nullptr;
    const int level = gp->selectedLevel_Prefs;
    nlohmann::json stored = nullptr;
    // Separates two kinds of failed load: an error text gives {"error": ...}, while no run and no
    // text leaves "stored" null.
    std::string error;
    if (auto run = records::ghostStore().load(level, &error))
        stored = {{"samples", run->samples.size()},
                  {"vehicle", run->vehicle},
                  {"driving_seconds", floatJson(run->drivingSeconds)},
                  {"file", records::ghostStore().describe(level)}};
    else if (!error.empty())
        stored = {{"error", error}};
    nlohmann::json shown = nullptr;
    if (engine::GameObject* g = rec->shownGhost()) {
        const glm::vec3 p = g->transform.position();
        // The last three flags look through the ghost and its children. They let a scenario check
        // that it has something to draw and whether it carries colliders or bodies that could
        // touch the vehicle.
        shown = {{"name", g->name},
                 {"position", {floatJson(p.x), floatJson(p.y), floatJson(p.z)}},
                 {"samples", rec->ghost() ? rec->ghost()->samples.size() : 0},
                 {"meshes", g->getComponentInChildren<engine::MeshRenderer>() != nullptr},
                 {"colliders", g->getComponentInChildren<engine::Collider>() != nullptr},
                 {"bodies", g->getComponentInChildren<engine::RigidBody>() != nullptr}};
    }
    return {{"enabled", rec->ghostEnabled},
            {"clock", secondsJson(rec->clock())},
            {"recorded", rec->recording().size()},
            {"saved", rec->ghostSaved()},
            {"shown", shown},
            {"stored", stored}};
}

Action parseRecords(Args& a, const Runner&) {
    a.oneOf("the records action", {"clear"});
    // The number is read at parse time, but its range is checked when the action runs, because the
    // level data comes with the host.
    const int level = a.integer("LEVEL");
    a.end();
    return [level](Runner& r) {
        const auto& levels = r.host().assets().levels;
        // Level 0 would pass the size test alone, so the lower bound is tested as well.
        if (level < 1 || static_cast<std::size_t>(level) > levels.size())
            throw BadLine(r.currentLine(),
                          "records clear: level " + std::to_string(level) + " is not in the game");
        // The time and the ghost are stored apart, so both have to go; otherwise a cleared level
        // would still offer a ghost to race. The live component isn't touched, so "last_run" keeps
        // its result.
        records::BestTimes(r.engine().prefs()).clear(level);
        records::ghostStore().remove(level);
    };
}

}  // namespace

void registerRecordsCommands(Runner& runner) {
    runner.addCommand("records", parseRecords);
    runner.addDumpSection("records", recordsJson);
    runner.addDumpSection("ghost", ghostJson);
}

}  // namespace headless
