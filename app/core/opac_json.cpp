#include "opac_json.h"

#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <string>

namespace opac {

namespace {
const Json& nullJson() {
    static const Json value;
    return value;
}
const Json& emptyObject() {
    static const Json value = Json::object();
    return value;
}
const Json& emptyList() {
    static const Json value = Json::array();
    return value;
}
} // namespace

const Json& jsonMember(const Json& object, std::string_view key) {
    if (!object.is_object())
        return nullJson();
    auto it = object.find(key);
    return it == object.end() ? nullJson() : *it;
}

QString jsonText(const Json& value) {
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string&>());
    if (value.is_null() || value.is_discarded())
        return {};
    if (value.is_number_float()) {
        // The JSON text of a real keeps its form: 14.0 stays "14.0".
        return QString::fromStdString(value.dump());
    }
    if (value.is_primitive())
        return QString::fromStdString(value.dump());
    // A list or an object where a text belongs has no text form: it is shown as absent, not as JSON.
    return {};
}

QString jsonText(const Json& object, std::string_view key) {
    return jsonText(jsonMember(object, key));
}

bool jsonFlag(const Json& object, std::string_view key) {
    const Json& v = jsonMember(object, key);
    return v.is_boolean() && v.get<bool>();
}

std::optional<double> jsonNumber(const Json& value) {
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        bool ok = false;
        double d = QString::fromStdString(value.get_ref<const std::string&>()).trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
    }
    return std::nullopt;
}

std::int64_t jsonInt(const Json& value, std::int64_t fallback) {
    // An unsigned number beyond the signed range is out of range, like a double beyond it.
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return fallback;
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    auto d = jsonNumber(value);
    if (!d || *d >= 9.2e18 || *d <= -9.2e18)
        return fallback;
    return static_cast<std::int64_t>(std::trunc(*d));
}

std::int64_t jsonInt(const Json& object, std::string_view key, std::int64_t fallback) {
    return jsonInt(jsonMember(object, key), fallback);
}

int opacSaturatedInt(std::int64_t value) {
    return int(
        std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int jsonIntSaturated(const Json& value, int fallback) {
    return opacSaturatedInt(jsonInt(value, fallback));
}

int jsonIntSaturated(const Json& object, std::string_view key, int fallback) {
    return jsonIntSaturated(jsonMember(object, key), fallback);
}

Json jsonListHead(const Json& list, std::size_t bound) {
    if (!list.is_array())
        return Json::array();
    const auto count = std::ptrdiff_t(std::min(bound, list.size()));
    return Json::array_t(list.begin(), list.begin() + count);
}

void jsonKeepHead(Json& list, std::size_t bound) {
    if (!list.is_array()) {
        list = Json::array();
        return;
    }
    if (list.size() <= bound)
        return;
    const auto head = list.begin() + std::ptrdiff_t(bound);
    Json kept = Json::array_t(std::make_move_iterator(list.begin()), std::make_move_iterator(head));
    auto rest = std::make_shared<Json>(std::move(list));
    list = std::move(kept);
    constexpr std::size_t kFreeAwayFrom = 1000;
    if (rest->size() < kFreeAwayFrom)
        return;
    // Nothing else holds the rest: it is freed there, with nothing of the program running alongside.
    // Moved, not copied, into the task: with a copy left here, a task that ran at once left the last
    // owner, and so the freeing, to this thread.
    QThreadPool::globalInstance()->start([rest = std::move(rest)]() mutable { rest.reset(); });
}

const Json& jsonObject(const Json& object, std::string_view key) {
    const Json& v = jsonMember(object, key);
    return v.is_object() ? v : emptyObject();
}

const Json& jsonList(const Json& object, std::string_view key) {
    const Json& v = jsonMember(object, key);
    return v.is_array() ? v : emptyList();
}

OpacJsonTooDeep::OpacJsonTooDeep()
    : std::runtime_error("The reply is nested more than " + std::to_string(kOpacMaxJsonDepth) +
                         " levels deep.") {}

namespace {

// The library's own reader of JSON into a value, with the depth counted as each list and object
// opens. A parser callback would do the same, but the library's callback path copies values as it
// goes and takes seconds over a reply of 100,000 entries that this reads in milliseconds.
class DepthLimitedReader : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    using json_sax_dom_parser::json_sax_dom_parser;

    bool start_object(std::size_t size) {
        enter();
        return json_sax_dom_parser::start_object(size);
    }
    bool end_object() {
        --_depth;
        return json_sax_dom_parser::end_object();
    }
    bool start_array(std::size_t size) {
        enter();
        return json_sax_dom_parser::start_array(size);
    }
    bool end_array() {
        --_depth;
        return json_sax_dom_parser::end_array();
    }

private:
    // `_depth` lists and objects are open around the one that opens now.
    void enter() {
        if (_depth >= kOpacMaxJsonDepth)
            throw OpacJsonTooDeep();
        ++_depth;
    }

    int _depth = 0;
};

} // namespace

Json opacParseJson(std::string_view text) {
    // The library's reader takes a NUL byte for the end of the text, so "123\0garbage" would read
    // as 123. JSON has no place for one (not in white space, nor raw inside a string): the text is
    // no JSON.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
        throw Json::parse_error::create(101, nul + 1, "syntax error: a NUL byte in the text",
                                        static_cast<const Json*>(nullptr));
    Json parsed;
    DepthLimitedReader reader(parsed);
    Json::sax_parse(text.begin(), text.end(), &reader);
    return parsed;
}

Json parseJsonObject(std::string_view text) {
    try {
        Json parsed = opacParseJson(text);
        return parsed.is_object() ? parsed : Json::object();
    } catch (const Json::exception&) {
    } catch (const OpacJsonTooDeep&) {
    }
    return Json::object();
}

} // namespace opac
