/*
 * Turns a scenario text into steps and plays them against a host, writing progress, game log lines
 * and the outcome to one stream. Parsing looks up each line's command and binds its arguments into
 * an action, and the whole script must parse before the first action runs. During a run the
 * actions call back into the runner for the host, for frames and for dump sections, so the host
 * pointer and current line are shared state that run() sets up. Errors in the script and failures
 * of the game end in different exit codes.
 */
#include "headless/runner.h"

#include <algorithm>
#include <cassert>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "engine/log.h"

namespace headless {

// Commands and sections must be registered before parse(), which rejects words it doesn't find.
Runner::Runner(std::ostream& out) : out_(out) {
    registerBuiltinCommands(*this);
    registerBuiltinDumpSections(*this);
    registerPlayCommands(*this);
    registerPlayDumpSections(*this);
    registerRecordsCommands(*this);
}

// Registering a word again replaces its parser, so the last registration wins.
void Runner::addCommand(std::string word, CommandParser parser) {
    commands_[std::move(word)] = std::move(parser);
}

void Runner::addDumpSection(std::string name, DumpSection section) {
    sections_[std::move(name)] = std::move(section);
}

bool Runner::hasDumpSection(std::string_view name) const {
    return sections_.count(name) > 0;
}

std::vector<std::string> Runner::dumpSectionNames() const {
    std::vector<std::string> names;
    for (const auto& [name, _] : sections_)
        names.push_back(name);
    return names;
}

// Throws BadLine at the first line that doesn't parse, so no steps come back from a script that is
// partly wrong.
std::vector<Step> Runner::parse(std::string_view script) const {
    std::vector<Step> steps;
    for (ScriptLine& line : splitScript(script)) {
        auto it = commands_.find(line.command);
        if (it == commands_.end()) {
            std::string known;
            for (const auto& [word, _] : commands_)
                known += (known.empty() ? "" : ", ") + word;
            throw BadLine(line.number,
                          "unknown command '" + line.command + "' (commands: " + known + ")");
        }
        Args args(line);
        Action action = it->second(args, *this);
        // Rejects words the parser left unread, so a command needn't check for extra arguments
        // itself. The line is moved into the step afterwards, once the arguments are no longer
        // used.
        args.end();
        steps.push_back({std::move(line), std::move(action)});
    }
    return steps;
}

// Set for the length of run() and null otherwise. Actions and dump sections may call this; command
// parsers may not, as they can run before a host exists.
Host& Runner::host() {
    assert(host_ && "Runner::host outside a run");
    return *host_;
}

engine::Engine& Runner::engine() {
    return host().engine();
}

void Runner::printNewLog() {
    // logPrinted_ counts every line ever written, so the log's bounded
    // window never makes a line print twice; dropped lines are skipped.
    const auto& lines = engine::logger().lines();
    if (logPrinted_ > lines.total())
        logPrinted_ = lines.total();  // the log was cleared
    // With 100 lines printed, 150 dropped and 400 written, printing goes on at 150. Starting at
    // 100 would ask for lines the log no longer holds.
    logPrinted_ = std::max(logPrinted_, lines.dropped());
    for (; logPrinted_ < lines.total(); ++logPrinted_) {
        const engine::LogLine& l = *lines.bySequence(logPrinted_);
        const char* prefix = l.level == engine::LogLevel::Error     ? "  error: "
                             : l.level == engine::LogLevel::Warning ? "  warning: "
                                                                    : "  log: ";
        out_ << prefix << l.text << '\n';
    }
}

void Runner::runFrames(long n) {
    engine::Engine& e = engine();
    // Each frame gets the same time step, 0.02 s at a frame rate of 50, so the game's time doesn't
    // depend on how fast the machine runs the script.
    const double dt = 1.0 / framerate_;
    for (long i = 0; i < n; ++i) {
        e.frame(dt);
        if (afterFrame_)
            afterFrame_();
        printNewLog();
        // Compared after the frame and its log lines, so those lines appear above the scene
        // change. Two changes within one frame would show as one.
        if (e.activeSceneIndex() != lastScene_) {
            out_ << "  scene " << lastScene_ << " -> " << e.activeSceneIndex() << '\n';
            lastScene_ = e.activeSceneIndex();
        }
    }
}

nlohmann::json Runner::section(std::string_view name) {
    auto it = sections_.find(name);
    if (it == sections_.end()) {
        std::string known;
        for (const auto& [n, _] : sections_)
            known += (known.empty() ? "" : ", ") + n;
        throw BadLine(currentLine_,
                      "no dump section '" + std::string(name) + "' (sections: " + known + ")");
    }
    return it->second(*this);
}

// Calls each registered section in turn; an exception from one ends the dump and reaches run() as
// a failure of the current line.
nlohmann::json Runner::dump() {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [name, section] : sections_)
        out[name] = section(*this);
    return out;
}

int Runner::run(Host& host, const std::vector<Step>& steps) {
    host_ = &host;
    // Starts from the first line of the log, so what the host logged while it was being built is
    // printed before the first step.
    logPrinted_ = 0;
    answer_ = nullptr;
    lastScene_ = host.engine().activeSceneIndex();
    printNewLog();
    int exitCode = kExitOk;
    std::size_t ran = 0;
    for (const Step& step : steps) {
        // Set before the action runs, because actions name this line in the errors they throw.
        currentLine_ = step.line.number;
        out_ << "[" << step.line.number << "] " << step.line.text << '\n';
        try {
            step.action(*this);
            printNewLog();
            ++ran;
        } catch (const BadLine& e) {
            // Log lines written before the throw come out first, so the reader sees what led to
            // the error. A line that parsed can still end here, such as "touch up" with no finger
            // down.
            printNewLog();
            out_ << e.what() << '\n'
                 << "scenario stopped at line " << e.line() << ": it cannot run as written\n";
            exitCode = kExitBadScript;
            break;
        } catch (const Failure& e) {
            printNewLog();
            out_ << e.what() << '\n' << "scenario failed at line " << e.line() << '\n';
            exitCode = kExitFailed;
            break;
        } catch (const std::exception& e) {
            // A fault of the game, not of the script.
            printNewLog();
            out_ << "line " << step.line.number << ": the game threw: " << e.what() << '\n'
                 << "scenario failed at line " << step.line.number << '\n';
            exitCode = kExitFailed;
            break;
        }
    }
    // A script without commands also counts as a success, with 0 commands.
    if (exitCode == kExitOk)
        out_ << "scenario ok: " << ran << " commands\n";
    out_.flush();
    host_ = nullptr;
    return exitCode;
}

namespace {

int reportUnparsable(std::ostream& out, const BadLine& e) {
    out << e.what() << '\n' << "scenario not run: line " << e.line() << " is not valid\n";
    return kExitBadScript;
}

}  // namespace

// For a host that is already running: if the script doesn't parse, the host is left untouched.
int Runner::runScript(Host& host, std::string_view script) {
    std::vector<Step> steps;
    try {
        steps = parse(script);
    } catch (const BadLine& e) {
        return reportUnparsable(out_, e);
    }
    return run(host, steps);
}

namespace {

// At most one byte more than the limit, so an endless input (/dev/zero)
// ends and is reported as too long.
std::string readLimited(std::istream& in) {
    std::string text;
    char piece[65536];
    // The loop tests gcount() and not the stream, since a short last piece makes read() fail
    // although it delivered bytes. An input of 100 bytes fails on the first read but is still
    // kept.
    while (text.size() <= kMaxScriptBytes && in.read(piece, sizeof piece).gcount() > 0)
        text.append(piece, static_cast<std::size_t>(in.gcount()));
    return text;
}

int runText(const std::string& text, std::ostream& out, const RunOptions& options) {
    Runner runner(out);
    runner.setFramerate(options.framerate);
    std::vector<Step> steps;
    try {
        // Parsing comes before the host is built, so a mistake in the script is reported without
        // loading the game data or opening the saved data.
        steps = runner.parse(text);
    } catch (const BadLine& e) {
        return reportUnparsable(out, e);
    }
    try {
        Host host(options.host);
        return runner.run(host, steps);
    } catch (const HostError& e) {
        out << "cannot start the game: " << e.what() << '\n';
        return kExitBadScript;
    }
}

}  // namespace

int runScenario(std::istream& script, std::ostream& out, const RunOptions& options) {
    return runText(readLimited(script), out, options);
}

// Returns an empty string on success and otherwise the message for the user. A path of "-" means
// standard input.
std::string readScenario(const std::string& path, std::string& text) {
    if (path == "-") {
        text = readLimited(std::cin);
        return "";
    }
    std::error_code ec;
    // Opening a folder can succeed on some platforms and fail at the first read, so it is caught
    // here with a clearer message. The error code keeps the check from throwing; a missing path
    // goes on to the open below.
    if (std::filesystem::is_directory(path, ec))
        return "the scenario " + path + " is a folder, not a file";
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "cannot read the scenario " + path;
    text = readLimited(in);
    // Tests bad() because reaching the end of the file sets the fail state on a normal read too.
    if (in.bad())
        return "cannot read the scenario " + path;
    if (text.size() > kMaxScriptBytes)
        return "the scenario " + path + " is longer than the limit of " +
               std::to_string(kMaxScriptBytes) + " bytes";
    return "";
}

int runScenarioFile(const std::string& path, std::ostream& out, const RunOptions& options) {
    std::string text;
    // An unreadable scenario ends with the same exit code as one that doesn't parse, and the game
    // isn't started.
    if (const std::string error = readScenario(path, text); !error.empty()) {
        out << error << '\n';
        return kExitBadScript;
    }
    return runText(text, out, options);
}

}  // namespace headless
