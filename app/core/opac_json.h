#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

// Lenient readers of the backend's JSON. Every screen reads JSON through these.
namespace opac {

using Json = nlohmann::ordered_json;

// Text form of a value: a text as it is, 12 -> "12", 14.0 -> "14.0", true -> "true"; null or
// missing, a list or an object -> "".
QString jsonText(const Json& value);
QString jsonText(const Json& object, std::string_view key);

// A flag counts only when it is the JSON value true.
bool jsonFlag(const Json& object, std::string_view key);

// Integer part of a number, or of a text holding one; `fallback` otherwise.
std::int64_t jsonInt(const Json& value, std::int64_t fallback = 0);
std::int64_t jsonInt(const Json& object, std::string_view key, std::int64_t fallback = 0);
std::optional<double> jsonNumber(const Json& value);
// `jsonInt` held to what an int can hold: a count beyond it saturates instead of wrapping negative.
int jsonIntSaturated(const Json& value, int fallback = 0);
int jsonIntSaturated(const Json& object, std::string_view key, int fallback = 0);
int opacSaturatedInt(std::int64_t value);

// Object and list under `key`; missing, null or of another type -> empty.
const Json& jsonObject(const Json& object, std::string_view key);
const Json& jsonList(const Json& object, std::string_view key);

// At most `bound` entries of a list: a page keeps and draws what it asked for, never what a reply
// forces on it. A value that is not a list gives an empty list.
Json jsonListHead(const Json& list, std::size_t bound);
// The same in place: `list` keeps its first `bound` entries (a value that is not a list becomes an
// empty list). A long rest is freed on a pool thread: freeing 100,000 entries holds a window.
void jsonKeepHead(Json& list, std::size_t bound);

// The member under `key` or null when `object` is not an object or has no such key.
const Json& jsonMember(const Json& object, std::string_view key);

// The deepest nesting of lists and objects that is read. Copies, dumps and comparisons of a JSON
// value recurse once per level, so text nested deeper than this is refused while it is parsed.
inline constexpr int kOpacMaxJsonDepth = 64;

// Text nested deeper than kOpacMaxJsonDepth.
class OpacJsonTooDeep : public std::runtime_error {
public:
    OpacJsonTooDeep();
};

// Parses JSON text with the depth limit. Throws Json::parse_error for text that is not JSON and
// OpacJsonTooDeep for text nested too deeply.
Json opacParseJson(std::string_view text);

// Parses a reply body; a body that is not a JSON object (or is nested too deeply) gives an empty
// object.
Json parseJsonObject(std::string_view text);

} // namespace opac
