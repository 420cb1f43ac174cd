/*
 * Turns a scenario's text into command lines and hands out each line's arguments one at a time.
 * splitScript cuts the script at newlines, checks the bytes, drops the comment and parts the first
 * word from the rest. An Args built from such a line keeps its own copy of that rest and a cursor,
 * pos_. The typed readers all go through take(), which lexes one token and moves the cursor, so
 * arguments must be read in the order they are written. Errors leave as BadLine, thrown by
 * splitScript with the number it counts or by Args::fail with the number the line carries.
 */
#include "headless/script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace headless {

namespace {

bool isBlank(char c) {
    // '\r' counts as blank, so lines ending in "\r\n" lose it when trimmed.
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The line up to an unquoted '#'. Quotes are tracked so "#1" stays text.
std::string_view withoutComment(std::string_view line) {
    bool inQuote = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (inQuote) {
            // Skips the escaped character, so \" does not close the string and a '#' after it
            // stays text.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inQuote = false;
        } else if (c == '"') {
            inQuote = true;
        } else if (c == '#' && (i == 0 || isBlank(line[i - 1]))) {
            return line.substr(0, i);
        }
    }
    // An unterminated string is reported by the command that reads it.
    return line;
}

bool parseInt(std::string_view s, int& out) {
    // from_chars takes no leading '+', so it is removed first.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole token must be used up: "12abc" stops at 'a' and is refused, though `out` already
    // holds 12. A value too big for int comes back as an error code.
    return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

bool parseDouble(std::string_view s, double& out) {
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // from_chars reads "inf" and "nan" as numbers; isfinite turns them away.
    return ec == std::errc() && p == s.data() + s.size() && !s.empty() && std::isfinite(out);
}

}  // namespace

std::string shown(const Token& t) {
    if (!t.quoted)
        return "'" + t.text + "'";
    std::string out = "\"";
    for (char c : t.text) {
        // Escapes go back in, so the text a"b shows as "a\"b", the way it is typed in a script.
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

namespace {

// Why `line` is not text (a NUL byte, bytes that are not UTF-8), or null.
const char* notText(std::string_view line) {
    for (std::size_t i = 0; i < line.size();) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c == 0)
            return "a NUL byte";
        // The lead byte gives the sequence length. A continuation byte with no lead, or 0xf8 and
        // above, gives 0.
        std::size_t n = c < 0x80           ? 1
                        : (c >> 5) == 0x6  ? 2
                        : (c >> 4) == 0xe  ? 3
                        : (c >> 3) == 0x1e ? 4
                                           : 0;
        // The second test catches a sequence cut off by the end of the line, before its bytes are
        // read.
        if (n == 0 || i + n > line.size())
            return "bytes that are not UTF-8";
        // The mask keeps the lead byte's payload: 0x1f for two bytes, 0x0f for three, 0x07 for
        // four. C3 A9 starts as 3 and becomes 0xE9 once the next six bits are shifted in.
        std::uint32_t cp = n == 1 ? c : c & (0x7f >> n);
        for (std::size_t k = 1; k < n; ++k) {
            const auto cc = static_cast<unsigned char>(line[i + k]);
            if ((cc >> 6) != 0x2)
                return "bytes that are not UTF-8";
            cp = (cp << 6) | (cc & 0x3f);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        // kMin is indexed by length: C0 80 decodes to 0, below the 0x80 that two bytes must reach.
        if (cp < kMin[n] || (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff)
            return "bytes that are not UTF-8";
        i += n;
    }
    return nullptr;
}

}  // namespace

std::vector<ScriptLine> splitScript(std::string_view script) {
    if (script.size() > kMaxScriptBytes)
        throw BadLine(1, "the scenario is " + std::to_string(script.size()) +
                             " bytes long; the limit is " + std::to_string(kMaxScriptBytes));
    std::vector<ScriptLine> out;
    int number = 0;
    std::size_t pos = 0;
    // With `<=`, a script ending in a newline gets one more pass over an empty line, which adds
    // nothing.
    while (pos <= script.size()) {
        std::size_t eol = script.find('\n', pos);
        if (eol == std::string_view::npos)
            eol = script.size();
        std::string_view raw = script.substr(pos, eol - pos);
        pos = eol + 1;
        ++number;
        // Checked before the comment is cut, so bad bytes inside a comment are refused too.
        if (const char* why = notText(raw))
            throw BadLine(number, "not text: the line holds " + std::string(why));
        std::string_view text = trim(withoutComment(raw));
        if (text.empty()) {
            if (eol == script.size())
                break;
            continue;
        }
        ScriptLine line;
        line.number = number;
        line.text = std::string(text);
        // `text` is trimmed and not empty, so the command has at least one character. "frames 30"
        // splits into "frames" and "30"; a lone word leaves `rest` empty.
        std::size_t space = 0;
        while (space < text.size() && !isBlank(text[space]))
            ++space;
        line.command = std::string(text.substr(0, space));
        line.rest = std::string(trim(text.substr(space)));
        out.push_back(std::move(line));
        if (eol == script.size())
            break;
    }
    return out;
}

Args::Args(const ScriptLine& line) : line_(line.number), command_(line.command), rest_(line.rest) {}

void Args::fail(const std::string& message) const {
    throw BadLine(line_, command_ + ": " + message);
}

// Moves `pos` past one token, or answers nullopt when only blanks remain. The cursor is a
// parameter so that take() can advance pos_ itself while peekWord() and end() look ahead on a
// copy.
std::optional<Token> Args::lex(std::size_t& pos) const {
    std::string_view text = rest_;
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    if (pos >= text.size())
        return std::nullopt;
    Token t;
    t.begin = pos;
    if (text[pos] != '"') {
        while (pos < text.size() && !isBlank(text[pos]))
            t.text += text[pos++];
        t.end = pos;
        return t;
    }
    // Set before reading, so "" is a real, empty token and not the end of the line.
    t.quoted = true;
    ++pos;
    while (true) {
        if (pos >= text.size())
            fail("unterminated string: a '\"' has no closing '\"'");
        char c = text[pos++];
        if (c == '"')
            break;
        if (c == '\\') {
            if (pos >= text.size() || (text[pos] != '"' && text[pos] != '\\'))
                fail("bad escape in a string: only \\\" and \\\\ are allowed");
            // Added below without meeting the closing-quote test above, which is how \" gets into
            // the text.
            c = text[pos++];
        }
        t.text += c;
    }
    if (pos < text.size() && !isBlank(text[pos]))
        fail("expected a blank after the closing '\"', found '" + std::string(1, text[pos]) + "'");
    t.end = pos;
    return t;
}

// Skips blanks without lexing, so a malformed string ahead does not throw here, as it would in
// peekWord() or end().
bool Args::done() const {
    std::size_t pos = pos_;
    while (pos < rest_.size() && isBlank(rest_[pos]))
        ++pos;
    return pos >= rest_.size();
}

Token Args::take(std::string_view what) {
    std::optional<Token> t = lex(pos_);
    if (!t)
        fail("expected " + std::string(what) + ", found the end of the line");
    return *t;
}

std::string Args::word(std::string_view what) {
    return take(what).text;
}

int Args::integer(std::string_view what) {
    const Token t = take(what);
    int v = 0;
    if (t.quoted || !parseInt(t.text, v))
        fail("expected a whole number for " + std::string(what) + ", found " + shown(t));
    return v;
}

int Args::count(std::string_view what) {
    const Token t = take(what);
    int v = 0;
    if (t.quoted || !parseInt(t.text, v) || v < 0)
        fail("expected a whole number of 0 or more for " + std::string(what) + ", found " +
             shown(t));
    return v;
}

double Args::number(std::string_view what) {
    const Token t = take(what);
    double v = 0;
    if (t.quoted || !parseDouble(t.text, v))
        fail("expected a number for " + std::string(what) + ", found " + shown(t));
    return v;
}

double Args::positive(std::string_view what) {
    const Token t = take(what);
    double v = 0;
    // NaN would pass `v <= 0`, as comparing with it is false; parseDouble has already refused it.
    if (t.quoted || !parseDouble(t.text, v) || v <= 0)
        fail("expected a number greater than 0 for " + std::string(what) + ", found " + shown(t));
    return v;
}

// The spelling picks the type: 3 is an int, 3.0 a float, "3" a string. Without a '.', 1e5 is tried
// as an int and fails.
engine::Value Args::value(std::string_view what) {
    const Token t = take(what);
    if (t.quoted)
        return t.text;
    if (t.text == "true")
        return true;
    if (t.text == "false")
        return false;
    if (t.text.find('.') != std::string::npos) {
        double d = 0;
        // 1.0e39 fits a double but no float, so it falls through to the error instead of being
        // cast.
        if (parseDouble(t.text, d) && std::fabs(d) <= std::numeric_limits<float>::max())
            return static_cast<float>(d);
    } else {
        int i = 0;
        if (parseInt(t.text, i))
            return i;
    }
    fail("expected a whole number, a decimal number, true, false or a \"string\" for " +
         std::string(what) + ", found " + shown(t));
}

std::string Args::oneOf(std::string_view what, const std::vector<std::string_view>& choices) {
    const Token t = take(what);
    // A quoted token matches no choice, even with the same text.
    for (std::string_view c : choices)
        if (!t.quoted && t.text == c)
            return t.text;
    std::string list;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        // Three choices read as 'a', 'b' or 'c'.
        if (i)
            list += i + 1 == choices.size() ? " or " : ", ";
        list += "'" + std::string(choices[i]) + "'";
    }
    fail("expected " + list + " for " + std::string(what) + ", found " + shown(t));
}

// Leaves pos_ alone, so the same token can still be taken. The answer does not tell a quoted
// string from a bare word, and a malformed one throws.
std::optional<std::string> Args::peekWord() const {
    std::size_t pos = pos_;
    std::optional<Token> t = lex(pos);
    if (!t)
        return std::nullopt;
    return t->text;
}

// Quotes and escapes stay as written. The cursor goes to the end, so done() holds afterwards.
std::string Args::restOfLine() {
    std::string out(trim(std::string_view(rest_).substr(std::min(pos_, rest_.size()))));
    pos_ = rest_.size();
    return out;
}

void Args::end() {
    std::size_t pos = pos_;
    if (std::optional<Token> t = lex(pos))
        fail("unexpected " + shown(*t) + " after the last argument");
}

}  // namespace headless
