#pragma once
// The scenario runner: QA scripts that drive the game headless with a fixed
// frame time, one command per line, and check its state through a JSON dump.
//
//   frames 30                       # run 30 frames of 1/60 s
//   click NoButton
//   expect prefs.ConsentAccepted == 1
//
// Exit codes: 0 every line ran and every expect held; 1 an expect (or a
// timed wait) failed; 2 the script cannot run as written (unknown command,
// bad argument, missing object or file, bad data). The language is described
// in data/scenarios/README.md.

#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "headless/host.h"
#include "headless/script.h"

namespace headless {

enum ExitCode : int { kExitOk = 0, kExitFailed = 1, kExitBadScript = 2 };

struct RunOptions {
    HostOptions host;
    double framerate = 60.0;  // frames per second until a `framerate` line
};

class Runner;

// What a parsed line does when its turn comes. Throws BadLine or Failure.
using Action = std::function<void(Runner&)>;
// Reads a command's arguments when the script is loaded, so a bad line is
// reported before anything runs (the runner tells which dump sections
// exist). Throws BadLine.
using CommandParser = std::function<Action(Args&, const Runner&)>;
// One top-level section of the dump.
using DumpSection = std::function<nlohmann::json(Runner&)>;

struct Step {
    ScriptLine line;
    Action action;
};

class Runner {
  public:
    // Comes with the built-in commands and dump sections.
    explicit Runner(std::ostream& out);

    // Later work plugs in commands (touch, autopilot …) and dump sections
    // (render, vehicle …); a name registered again replaces the first.
    void addCommand(std::string word, CommandParser parser);
    void addDumpSection(std::string name, DumpSection section);
    bool hasDumpSection(std::string_view name) const;
    std::vector<std::string> dumpSectionNames() const;

    // Every line of `script`, parsed. Throws BadLine at the first bad one.
    std::vector<Step> parse(std::string_view script) const;
    // Runs the steps on `host`, printing each line, new log lines and a
    // summary. Answers the exit code.
    int run(Host& host, const std::vector<Step>& steps);
    // parse() then run() on a host that already exists; a bad line is
    // reported like any other and answers kExitBadScript.
    int runScript(Host& host, std::string_view script);

    // For commands while a run is in progress.
    Host& host();
    engine::Engine& engine();
    std::ostream& out() { return out_; }
    int currentLine() const { return currentLine_; }
    double framerate() const { return framerate_; }
    void setFramerate(double fps) { framerate_ = fps; }
    // Runs `n` frames of 1/framerate seconds, printing what the log gained.
    void runFrames(long n);
    // Called after every frame the runner runs, once the frame has ended
    // (its saves made), e.g. to watch what the game was told is saved.
    void setAfterFrame(std::function<void()> afterFrame) { afterFrame_ = std::move(afterFrame); }
    // Prints log lines written since the last call (commands may log too).
    void printNewLog();

    // What the last `call` answered (null when it answered nothing).
    const nlohmann::json& answer() const { return answer_; }
    void setAnswer(nlohmann::json answer) { answer_ = std::move(answer); }

    nlohmann::json dump();
    // One section; throws BadLine for an unknown name.
    nlohmann::json section(std::string_view name);

  private:
    std::ostream& out_;
    std::map<std::string, CommandParser, std::less<>> commands_;
    std::map<std::string, DumpSection, std::less<>> sections_;
    Host* host_ = nullptr;
    double framerate_ = 60.0;
    int currentLine_ = 0;
    std::size_t logPrinted_ = 0;
    int lastScene_ = -1;
    std::function<void()> afterFrame_;
    nlohmann::json answer_;
};

// The built-ins, registered by the Runner's constructor.
void registerBuiltinCommands(Runner& runner);
void registerBuiltinDumpSections(Runner& runner);
// Play: `touch`, `autopilot`, `enter`, `exit`, `teleport`; the `render`,
// `invokes`, `vehicle` and `showroom` sections (play.cpp).
void registerPlayCommands(Runner& runner);
void registerPlayDumpSections(Runner& runner);
// records clear N; the records and ghost dump sections.
void registerRecordsCommands(Runner& runner);

// Parses the whole script, starts a host and runs it. Everything a person
// needs to follow the run goes to `out`.
int runScenario(std::istream& script, std::ostream& out, const RunOptions& options);
// `path` "-" reads standard input. A missing file, a folder or a file over
// kMaxScriptBytes answers kExitBadScript.
int runScenarioFile(const std::string& path, std::ostream& out, const RunOptions& options);

// Reads a scenario ("-" = standard input) into `text`, at most
// kMaxScriptBytes. Answers "" or what is wrong, naming the file.
std::string readScenario(const std::string& path, std::string& text);

}  // namespace headless
