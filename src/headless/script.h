#pragma once
// The scenario language's lines: comment stripping, tokens and the argument
// reader that command parsers use. Every error carries the line number.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/value.h"

namespace headless {

// The line cannot run as written: unknown command, bad argument, missing
// object. Exit code 2.
class BadLine : public std::runtime_error {
  public:
    BadLine(int line, const std::string& message)
        : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line) {}
    int line() const { return line_; }

  private:
    int line_;
};

// The line ran but the game did not do what it expected. Exit code 1.
class Failure : public std::runtime_error {
  public:
    Failure(int line, const std::string& message)
        : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line) {}
    int line() const { return line_; }

  private:
    int line_;
};

struct Token {
    std::string text;                // unescaped when quoted
    bool quoted = false;             // written in double quotes
    std::size_t begin = 0, end = 0;  // position in the line, quotes included
};

struct ScriptLine {
    int number = 0;
    std::string text;     // without its comment, trimmed
    std::string command;  // first word
    std::string rest;     // text after the command word, trimmed
};

// The longest scenario read, in bytes: far more than any QA script needs.
inline constexpr std::size_t kMaxScriptBytes = 1 << 20;

// Splits a script into its command lines; comments and blank lines are
// dropped. A script over kMaxScriptBytes, or a line holding a NUL byte or
// bytes that are not UTF-8, throws BadLine with the line's number. A comment runs from a '#' at the
// start of the line or after a blank, outside quotes, to the end of the line ("ads.#" is no
// comment).
std::vector<ScriptLine> splitScript(std::string_view script);

// A command's arguments, read left to right: words separated by blanks, or
// double-quoted strings with \" and \\ escapes. Bad escapes and unterminated
// strings throw BadLine.
class Args {
  public:
    Args(const ScriptLine& line);

    int line() const { return line_; }
    const std::string& command() const { return command_; }
    bool done() const;

    // Each takes the next argument; `what` names it in messages ("N", "KEY").
    std::string word(std::string_view what);  // a bare word or a "string"
    int integer(std::string_view what);       // whole number
    int count(std::string_view what);         // whole number >= 0
    double number(std::string_view what);     // int or decimal
    double positive(std::string_view what);   // number > 0
    // int, float (has a '.'), true/false or a "string".
    engine::Value value(std::string_view what);
    // One of `choices`; the message lists them.
    std::string oneOf(std::string_view what, const std::vector<std::string_view>& choices);
    std::optional<std::string> peekWord() const;
    // The untokenised text from the next argument to the end of the line.
    std::string restOfLine();
    // No argument may follow.
    void end();

    [[noreturn]] void fail(const std::string& message) const;

  private:
    std::optional<Token> lex(std::size_t& pos) const;
    Token take(std::string_view what);

    int line_;
    std::string command_;
    std::string rest_;
    std::size_t pos_ = 0;
};

// How a token reads as a value in messages: "abc" quoted as written, bare
// words as they are.
std::string shown(const Token& t);

}  // namespace headless
