/*
 * Gives tests a component whose lifecycle callbacks leave "label:event" lines in a journal the
 * test owns, so several probes can be compared in one ordered record. Frame callbacks are counted,
 * and describe() makes the plain methods and fields reachable by name.
 */
#pragma once
// A behaviour that writes each engine callback to a shared journal, so tests
// can assert on the exact order.

#include <string>
#include <vector>

#include "engine/engine.h"

namespace enginetest {

using Journal = std::vector<std::string>;

class Probe : public engine::Behaviour {
    STUNT_BEHAVIOUR(Probe)

    Probe(Journal& journal, std::string label) : journal_(journal), label_(std::move(label)) {}

    void awake() override { note("awake"); }
    void onEnable() override { note("enable"); }
    void start() override { note("start"); }
    // Counted on every call but journalled only on request, so that running many frames does not
    // bury the lifecycle lines.
    void update() override {
        ++updates;
        if (logUpdates)
            note("update");
    }
    void fixedUpdate() override { ++fixedUpdates; }
    void onDisable() override { note("disable"); }
    void onDestroy() override { note("destroy"); }

    void Ping() { note("Ping"); }
    void Add(int n) { counter += n; }
    void Scale(float f) { factor = f; }
    void Say(std::string s) { said = std::move(s); }

    int updates = 0;
    int fixedUpdates = 0;
    bool logUpdates = false;
    int counter = 0;
    float factor = 1.0f;
    std::string said;

  private:
    void note(const std::string& what) { journal_.push_back(label_ + ":" + what); }
    // Held by reference, so the journal must outlive the probe, including its disable and destroy
    // callbacks.
    Journal& journal_;
    std::string label_;
};

inline void Probe::describe(engine::ClassBuilder<Probe>& c) {
    c.op("Ping", &Probe::Ping);
    c.op("Add", &Probe::Add);
    c.op("Scale", &Probe::Scale);
    c.op("Say", &Probe::Say);
    c.field("counter", &Probe::counter);
    c.field("factor", &Probe::factor);
    c.field("said", &Probe::said);
}

constexpr double kFrame = 1.0 / 60.0;

}  // namespace enginetest
