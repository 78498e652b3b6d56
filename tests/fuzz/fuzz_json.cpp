// The reader of reply bodies: opacParseJson with its depth limit, parseJsonObject, and the lenient
// readers on whatever was read.
#include "core/opac_json.h"

#include "fuzz_support.h"

#include <algorithm>
#include <limits>
#include <optional>

using namespace opac;

namespace {

// Bounded by the parser's own limit, so the recursion is too.
int depthOf(const Json& value) {
    if (!value.is_structured())
        return 0;
    int deepest = 0;
    for (const Json& child : value)
        deepest = std::max(deepest, depthOf(child));
    return deepest + 1;
}

// Every reader on every member, whatever its type: none may throw, and the integer reader keeps
// what fits and refuses what does not.
void readMembers(const Json& object) {
    if (!object.is_object())
        return;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string& key = it.key();
        const Json& value = it.value();
        OPAC_FUZZ_CHECK(&jsonMember(object, key) == &value);
        (void)jsonText(object, key);
        (void)jsonFlag(object, key);
        OPAC_FUZZ_CHECK(jsonObject(object, key).is_object());
        OPAC_FUZZ_CHECK(jsonList(object, key).is_array());
        (void)jsonNumber(value);
        const std::int64_t read = jsonInt(object, key, 7);
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            OPAC_FUZZ_CHECK(read == 7);
        else if (value.is_number_integer())
            OPAC_FUZZ_CHECK(read == value.get<std::int64_t>());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body = fuzz::text(data, size);
    std::optional<Json> parsed;
    try {
        parsed = opacParseJson(body);
    } catch (const Json::exception&) {
    } catch (const OpacJsonTooDeep&) {
    }

    const Json object = parseJsonObject(body);
    OPAC_FUZZ_CHECK(object.is_object());
    if (parsed && parsed->is_object())
        OPAC_FUZZ_CHECK(object == *parsed);
    else
        OPAC_FUZZ_CHECK(object.empty());

    if (parsed) {
        OPAC_FUZZ_CHECK(depthOf(*parsed) <= kOpacMaxJsonDepth);
        // What the program keeps (caches, preferences) it writes with dump() and reads back here.
        OPAC_FUZZ_CHECK(opacParseJson(parsed->dump()) == *parsed);
        readMembers(*parsed);
        if (parsed->is_array())
            for (const Json& element : *parsed)
                readMembers(element);
    }
    return 0;
}
