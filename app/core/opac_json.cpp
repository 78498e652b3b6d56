#include "opac_json.h"

#include <cmath>
#include <limits>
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

Json opacParseJson(std::string_view text) {
    // The callback sees each list and object as it opens, with the number of those around it.
    const Json::parser_callback_t limit = [](int depth, Json::parse_event_t event, Json&) {
        if (depth >= kOpacMaxJsonDepth &&
            (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start))
            throw OpacJsonTooDeep();
        return true;
    };
    return Json::parse(text.begin(), text.end(), limit);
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
