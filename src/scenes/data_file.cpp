/*
 * Parses a JSON file into a read-only tree and hands out DataFields, small cursors that know their
 * value, file name and dotted path. DataDocument::load and fromText check the size and pass the
 * text to parseText, which also enforces the depth limit. Callers start at root(), step down with
 * operator[] and items(), and end in a method that checks kind and range before it returns a C++
 * value. A field that does not fit ends in fail(), which builds the message from the path and the
 * value found. The cursors do not own the tree, so the document must outlive them.
 */
#include "scenes/data_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

namespace scenes {

namespace {

// Shows the value as JSON, cut after 60 bytes so that a large array cannot flood the message. A
// JSON null gets no kind word and reads just "null".
std::string describeFound(const nlohmann::json& v) {
    std::string text = v.dump();
    constexpr std::size_t kMax = 60;
    if (text.size() > kMax)
        text = text.substr(0, kMax) + "...";
    const char* kind = v.is_string()    ? "the string "
                       : v.is_boolean() ? "the boolean "
                       : v.is_number()  ? "the number "
                       : v.is_array()   ? "the array "
                       : v.is_object()  ? "the object "
                                        : "";
    return kind + text;
}

// nlohmann prefixes its messages with "[json.exception.parse_error.101] ".
std::string withoutJsonPrefix(const char* what) {
    std::string text = what;
    // Text without the bracketed prefix is passed on unchanged.
    if (!text.empty() && text.front() == '[') {
        if (auto close = text.find("] "); close != std::string::npos)
            text.erase(0, close + 2);
    }
    return text;
}

}  // namespace

// `value` is borrowed, and null marks a missing field. The file name is shared between fields
// instead of being copied into each.
DataField::DataField(const nlohmann::json* value, std::shared_ptr<const std::string> file,
                     std::string path)
    : value_(value), file_(std::move(file)), path_(std::move(path)) {}

// The root has an empty path, so its message names the file alone. The missing case must come
// first, as there is no value to describe then.
void DataField::fail(std::string_view expected) const {
    const std::string where = path_.empty() ? *file_ : *file_ + ": field \"" + path_ + "\"";
    if (!value_)
        throw DataError(where + " is missing; expected " + std::string(expected));
    throw DataError(where + ": expected " + std::string(expected) + ", found " +
                    describeFound(*value_));
}

// Compares the exact storage type. That suits strings, arrays, objects and booleans, but not
// numbers, which the library stores in three types; asInt and asFloat therefore test is_number()
// themselves.
const nlohmann::json& DataField::require(nlohmann::json::value_t kind,
                                         std::string_view expected) const {
    if (!value_ || value_->type() != kind)
        fail(expected);
    return *value_;
}

// A missing parent yields a missing child, so a chain of lookups runs through and the error names
// the full path, such as "modes[0].ambient.sky". A parent that is present but not an object fails
// at once, under its own path.
DataField DataField::operator[](std::string_view key) const {
    std::string childPath = path_.empty() ? std::string(key) : path_ + "." + std::string(key);
    if (!value_ || !value_->is_object()) {
        if (value_)
            fail("an object holding \"" + std::string(key) + "\"");
        return DataField(nullptr, file_, std::move(childPath));
    }
    auto it = value_->find(key);
    return DataField(it == value_->end() ? nullptr : &*it, file_, std::move(childPath));
}

// Never throws. A key whose value is null counts as present, so reading it as a string or number
// still fails.
bool DataField::has(std::string_view key) const {
    return value_ && value_->is_object() && value_->contains(key);
}

// Indices in the paths count from 0: "modes[4]" is the fifth entry. The size is checked before the
// vector is reserved, and an empty array gives an empty vector.
std::vector<DataField> DataField::items() const {
    const nlohmann::json& array = require(nlohmann::json::value_t::array, "an array");
    if (array.size() > kMaxArrayItems)
        fail("an array of at most " + std::to_string(kMaxArrayItems) + " entries (it has " +
             std::to_string(array.size()) + ")");
    std::vector<DataField> out;
    out.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i)
        out.emplace_back(&array[i], file_, path_ + "[" + std::to_string(i) + "]");
    return out;
}

// Throws for a missing field or one that is not an object; onlyKeys depends on this.
std::vector<std::string> DataField::keys() const {
    const nlohmann::json& object = require(nlohmann::json::value_t::object, "an object");
    std::vector<std::string> out;
    for (auto it = object.begin(); it != object.end(); ++it)
        out.push_back(it.key());
    return out;
}

// Goes by how the number is stored: 3 passes, but 3.0 is stored as floating point and is refused.
int DataField::asInt() const {
    constexpr std::string_view kExpected = "a whole number";
    if (!value_ || !value_->is_number())
        fail(kExpected);
    if (value_->is_number_integer()) {
        // Both signed and unsigned storage; range-check before narrowing.
        if (value_->is_number_unsigned()) {
            // Unsigned storage needs its own branch. Read as a signed 64-bit value,
            // 18446744073709551615 would turn into -1 and pass the range check below.
            auto u = value_->get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
                fail(kExpected);
            return static_cast<int>(u);
        }
        auto i = value_->get<std::int64_t>();
        if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
            fail(kExpected);
        return static_cast<int>(i);
    }
    // Floating-point numbers end here. fail() does not return, so no value has to follow.
    fail(kExpected);
}

int DataField::asIntAtLeast(int minimum) const {
    const int v = asInt();
    if (v < minimum)
        fail("a whole number of at least " + std::to_string(minimum));
    return v;
}

int DataField::asIntBetween(int minimum, int maximum) const {
    const int v = asInt();
    if (v < minimum || v > maximum)
        fail("a whole number from " + std::to_string(minimum) + " to " + std::to_string(maximum));
    return v;
}

float DataField::asFloat() const {
    if (!value_ || !value_->is_number())
        fail("a number");
    // Range-checked as a double first: narrowing a double that does not fit
    // a float is undefined.
    const double v = value_->get<double>();
    // Both limits are included. Checking the double is also stricter: 1000000001 is refused here,
    // while as a float it would already have been rounded to 1000000000.
    if (!std::isfinite(v) || std::fabs(v) > kMaxNumber) {
        std::ostringstream expected;
        expected << "a number from " << -kMaxNumber << " to " << kMaxNumber;
        fail(expected.str());
    }
    return static_cast<float>(v);
}

// Compares after the narrowing to float: 1e-60 becomes 0 and is refused for a minimum of 0, so a
// caller may divide by the result. The negated test would also refuse NaN.
float DataField::asFloatAbove(float minimum) const {
    const float v = asFloat();
    if (!(v > minimum) || !std::isfinite(v)) {
        std::ostringstream expected;
        expected << "a number greater than " << minimum;
        fail(expected.str());
    }
    return v;
}

std::string DataField::asString() const {
    // Held by reference, so an overlong string is refused before it is copied. The result is a
    // copy and may outlive the document.
    const auto& text =
        require(nlohmann::json::value_t::string, "a string").get_ref<const std::string&>();
    if (text.size() > kMaxStringBytes)
        fail("a string of at most " + std::to_string(kMaxStringBytes) + " bytes");
    return text;
}

std::vector<int> DataField::asIntArray(int minimum, int maximum) const {
    std::vector<int> out;
    // Tested here, before items() can complain, so that the message gives the range of the entries
    // and not just "an array". A bad entry is reported under its own path, such as
    // "costOfColors[2]".
    if (!value_ || !value_->is_array())
        fail("an array of whole numbers from " + std::to_string(minimum) + " to " +
             std::to_string(maximum));
    for (const DataField& item : items())
        out.push_back(item.asIntBetween(minimum, maximum));
    return out;
}

// There is no conversion: 1 and "true" are both refused.
bool DataField::asBool() const {
    return require(nlohmann::json::value_t::boolean, "true or false").get<bool>();
}

// Unlike in asFloatAbove, the minimum itself passes.
float DataField::asFloatAtLeast(float minimum) const {
    const float v = asFloat();
    if (!(v >= minimum) || !std::isfinite(v)) {
        std::ostringstream expected;
        expected << "a number of at least " << minimum;
        fail(expected.str());
    }
    return v;
}

namespace {

// Elements of a fixed-length array of numbers; `expected` is the message.
std::vector<float> numbers(const DataField& field, std::size_t minCount, std::size_t maxCount,
                           const std::string& expected) {
    if (field.missing())
        field.fail(expected);
    std::vector<DataField> items;
    // items() would only ask for "an array"; its error is replaced by one that describes the whole
    // shape, such as [x, y, z].
    try {
        items = field.items();
    } catch (const DataError&) {
        field.fail(expected);
    }
    // Callers index the result without a check of their own, so the count has to be settled here.
    if (items.size() < minCount || items.size() > maxCount)
        field.fail(expected);
    std::vector<float> out;
    for (const DataField& item : items) {
        const float v = item.asFloat();
        // Tighter than the limit in asFloat: 200000 is a valid number but not a valid coordinate.
        // The error names the element.
        if (std::fabs(v) > kMaxCoordinate) {
            std::ostringstream limit;
            limit << "a number from " << -kMaxCoordinate << " to " << kMaxCoordinate;
            item.fail(limit.str());
        }
        out.push_back(v);
    }
    return out;
}

}  // namespace

glm::vec3 DataField::asVec3() const {
    const std::vector<float> v = numbers(*this, 3, 3, "an array of three numbers [x, y, z]");
    return {v[0], v[1], v[2]};
}

glm::vec3 DataField::asSize() const {
    constexpr const char* kExpected = "an array of three numbers greater than 0 [x, y, z]";
    const std::vector<float> v = numbers(*this, 3, 3, kExpected);
    // Fails on the whole field instead of the element, so the message shows all three numbers.
    for (float f : v)
        if (!(f > 0.0f))
            fail(kExpected);
    return {v[0], v[1], v[2]};
}

engine::Color DataField::asColor() const {
    constexpr const char* kExpected = "a colour [r, g, b] or [r, g, b, a] of numbers from 0 to 1";
    // numbers() lets values far above 1 through, so the loop below is what refuses a colour on a 0
    // to 255 scale. [1, 0.5, 0] gets an alpha of 1.
    const std::vector<float> v = numbers(*this, 3, 4, kExpected);
    for (float f : v)
        if (f < 0.0f || f > 1.0f)
            fail(kExpected);
    return {v[0], v[1], v[2], v.size() == 4 ? v[3] : 1.0f};
}

// The list for the message is built first, joined as "a", "b" or "c". A missing field, another
// kind of value and an unknown string all reach the same fail() at the end. The comparison is
// exact, upper and lower case included.
std::string DataField::asOneOf(std::initializer_list<std::string_view> choices) const {
    std::string list;
    std::size_t i = 0;
    for (std::string_view c : choices) {
        if (i > 0)
            list += i + 1 == choices.size() ? " or " : ", ";
        list += "\"" + std::string(c) + "\"";
        ++i;
    }
    if (value_ && value_->is_string()) {
        const std::string s = value_->get<std::string>();
        for (std::string_view c : choices)
            if (s == c)
                return s;
    }
    fail("one of " + list);
}

// Stops at the first unknown key and fails on that key's own field, so the message shows its path
// and value. Absent keys are not noticed here; they throw when they are read.
void DataField::onlyKeys(std::initializer_list<std::string_view> allowed) const {
    for (const std::string& key : keys()) {
        bool known = false;
        for (std::string_view a : allowed)
            known = known || key == a;
        if (known)
            continue;
        std::string list;
        for (std::string_view a : allowed)
            list += (list.empty() ? "" : ", ") + std::string(a);
        (*this)[key].fail("a known field (" + list + ")");
    }
}

namespace {

// Where the parser is, for a message about a value it could not take (a
// number out of range): the dotted path the fields of DataField use.
class ParsePath {
  public:
    // Follows the parser with one frame per open array or object. Returning false makes the parser
    // drop the value but read on, so the flag stays set and parseText asks for it afterwards.
    bool event(int depth, nlohmann::json::parse_event_t event, const nlohmann::json& parsed) {
        using E = nlohmann::json::parse_event_t;
        switch (event) {
            case E::object_start:
            case E::array_start:
                // The outermost container has depth 0, so 64 levels pass and the 65th is refused.
                if (depth >= kMaxDataDepth)
                    tooDeep_ = true;
                frames_.push_back({event == E::array_start, 0, {}});
                break;
            case E::key:
                if (!frames_.empty())
                    frames_.back().key = parsed.get<std::string>();
                break;
            case E::object_end:
            case E::array_end:
                if (!frames_.empty())
                    frames_.pop_back();
                // A closed container is itself an element of its parent, so the parent's index
                // moves on, and only after the pop. In [[1, 2], 3] the outer index becomes 1 once
                // the inner array ends.
                next();
                break;
            case E::value:
                next();
                break;
        }
        return !tooDeep_;
    }
    bool tooDeep() const { return tooDeep_; }
    // A number out of range throws before its value event arrives, so the index and key still
    // point at it, as in "vehicles[2].mass". An object whose first key has not been read adds
    // nothing.
    std::string path() const {
        std::string out;
        for (const Frame& f : frames_) {
            if (f.array)
                out += "[" + std::to_string(f.index) + "]";
            else if (!f.key.empty())
                out += (out.empty() ? "" : ".") + f.key;
        }
        return out;
    }

  private:
    // `index` counts in arrays and `key` holds the latest key in objects; the other one stays
    // unused.
    struct Frame {
        bool array;
        std::size_t index;
        std::string key;
    };
    void next() {
        if (!frames_.empty() && frames_.back().array)
            ++frames_.back().index;
    }
    std::vector<Frame> frames_;
    bool tooDeep_ = false;
};

}  // namespace

DataDocument DataDocument::load(const std::filesystem::path& file) {
    DataDocument doc;
    doc.file_ = std::make_shared<const std::string>(file.string());
    std::error_code ec;
    // Some platforms open a folder like a file and fail only on reading, hence the test up front.
    // With `ec` it does not throw: an absent file gives false and is reported by the open below.
    if (std::filesystem::is_directory(file, ec))
        throw DataError(*doc.file_ + ": cannot be read (it is a folder)");
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw DataError(*doc.file_ + ": cannot be read (" + std::strerror(errno) + ")");
    }
    // In pieces, at most one byte past the limit: a huge or endless file
    // is refused without being read whole.
    std::string text;
    char piece[65536];
    // The last read usually comes up short and sets the fail bit, yet gcount() still counts its
    // bytes, so the loop goes by the count and not by the stream state.
    while (text.size() <= kMaxDataFileBytes && in.read(piece, sizeof piece).gcount() > 0)
        text.append(piece, static_cast<std::size_t>(in.gcount()));
    // Only a real read error sets bad(); reaching the end of the file does not.
    if (in.bad())
        throw DataError(*doc.file_ + ": cannot be read (" + std::strerror(errno) + ")");
    if (text.size() > kMaxDataFileBytes)
        throw DataError(*doc.file_ + ": larger than the limit of " +
                        std::to_string(kMaxDataFileBytes) + " bytes");
    doc.json_ = parseText(*doc.file_, text);
    return doc;
}

std::shared_ptr<const nlohmann::json> DataDocument::parseText(const std::string& file,
                                                              std::string_view text) {
    // Declared outside the try block because the handler needs its path.
    ParsePath where;
    try {
        auto json = nlohmann::json::parse(
            text.begin(), text.end(),
            [&where](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
                return where.event(depth, event, parsed);
            });
        // Asked only after parsing, as the callback cannot stop it. DataError is not one of the
        // library's exceptions, so the handler below lets it pass.
        if (where.tooDeep())
            throw DataError(file + ": nested deeper than the limit of " +
                            std::to_string(kMaxDataDepth) + " arrays and objects");
        return std::make_shared<const nlohmann::json>(std::move(json));
    } catch (const nlohmann::json::exception& e) {
        // Every kind: syntax, a number out of range, bad UTF-8 in a string.
        const std::string path = where.path();
        throw DataError(file + (path.empty() ? "" : ": field \"" + path + "\"") +
                        ": not valid JSON: " + withoutJsonPrefix(e.what()));
    }
}

// `text` is needed only during the call, as the tree keeps its own strings.
DataDocument DataDocument::fromText(const std::string& file, std::string_view text) {
    DataDocument doc;
    doc.file_ = std::make_shared<const std::string>(file);
    if (text.size() > kMaxDataFileBytes)
        throw DataError(file + ": larger than the limit of " + std::to_string(kMaxDataFileBytes) +
                        " bytes");
    doc.json_ = parseText(file, text);
    return doc;
}

DataField DataDocument::root() const {
    // The tree sits behind a shared_ptr, so its address holds when the document is moved or
    // copied. Fields do not keep it alive.
    return DataField(json_.get(), file_, "");
}

}  // namespace scenes
