/*
 * Shared helpers for the sandbox's route handlers: they read requests, build JSON replies, look up
 * the signed-in member and edit per-member lists. Handlers call signedInMember first and answer an
 * empty result with unauthenticated. State stays in the Sandbox's named documents, read through
 * data and changed inside updateData callbacks. Ids are compared through text, so the stored JSON
 * type of an id does not matter.
 */
#include "routes.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>

namespace opac::sandbox::routes {

// Gives numbers and strings one form: 7 and "7" both become "7". Null, which callers pass as the
// default for a missing key, becomes an empty string.
std::string text(const Json& value) {
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_null())
        return {};
    return value.dump();
}

std::string lower(std::string value) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return value;
}

std::string trim(const std::string& value) {
    const auto first = value.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return value.substr(first, value.find_last_not_of(" \t\r\n") - first + 1);
}

Response message(int status, const std::string& text) {
    return Response::json(status, Json{{"message", text}});
}

Response unauthenticated() {
    return message(401, "Unauthenticated.");
}

std::optional<Json> jsonBody(const RecordedRequest& request) {
    // With exceptions switched off, malformed input yields a discarded value, which fails the
    // object check just as an array or a number does.
    Json body = Json::parse(request.body, nullptr, false);
    if (!body.is_object())
        return std::nullopt;
    return body;
}

std::optional<Json> signedInMember(const RecordedRequest& request, Sandbox& sandbox) {
    const auto authorization = request.header("authorization");
    // "bearer " is seven characters, so a header needs at least eight to carry a token. The scheme
    // matches in any letter case.
    if (!authorization || authorization->size() <= 7 || lower(authorization->substr(0, 7)) != "bearer ")
        return std::nullopt;
    const auto memberId = sandbox.memberIdForToken(trim(authorization->substr(7)));
    if (!memberId)
        return std::nullopt;
    for (const Json& member : sandbox.data("members").value("items", Json::array())) {
        if (text(member.value("id", Json())) == *memberId)
            return member;
    }
    return std::nullopt;
}

std::string memberKey(const Json& member) {
    return text(member.value("id", Json()));
}

std::optional<Response> namedEntryRefusal(const std::optional<Json>& body) {
    if (!body)
        return message(422, "The request body must be a JSON object.");
    if (trim(text(body->value("name", Json()))).empty())
        return message(422, "The name field is required.");
    return std::nullopt;
}

Json addMemberEntry(Sandbox& sandbox, const std::string& name, const Json& member,
                    const std::function<Json(long id)>& make) {
    Json added;
    sandbox.updateData(name, [&](Json& all) {
        if (!all.is_object())
            all = Json::object();
        long next = 1;
        // The next id is one above the highest integer id of all members, not just this one: 3 and
        // 7 give 8. Removing the highest entry frees its id for reuse.
        for (const auto& [key, entries] : all.items()) {
            for (const Json& entry : entries) {
                const Json id = entry.value("id", Json());
                if (id.is_number_integer())
                    next = std::max(next, id.get<long>() + 1);
            }
        }
        // make has to put the id into the entry itself; nothing here adds it.
        added = make(next);
        all[memberKey(member)].push_back(added);
    });
    return added;
}

bool withMemberEntry(Sandbox& sandbox, const std::string& name, const Json& member, const std::string& id,
                     const std::function<void(Json& entries, std::size_t at)>& change) {
    bool found = false;
    sandbox.updateData(name, [&](Json& all) {
        // Indexing creates the member's key when it is absent, so even a failed lookup leaves an
        // empty list behind.
        Json& entries = all[memberKey(member)];
        if (!entries.is_array())
            entries = Json::array();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (text(entries[i].value("id", Json())) == id) {
                found = true;
                change(entries, i);
                // Leaving right after the first match lets change erase the entry, since the loop
                // never touches the list again.
                return;
            }
        }
    });
    return found;
}

std::string requestLibrary(const RecordedRequest& request) {
    if (const auto header = request.header("x-opac-library"); header && !trim(*header).empty())
        return trim(*header);
    return trim(request.queryValue("library_id").value_or(""));
}

Json withBaseUrl(Json value, const Sandbox& sandbox) {
    if (value.is_string()) {
        std::string content = value.get<std::string>();
        const std::string marker = "{baseUrl}";
        for (size_t at = content.find(marker); at != std::string::npos; at = content.find(marker, at))
            content.replace(at, marker.size(), sandbox.baseUrl());
        return content;
    }
    if (value.is_structured()) {
        // For an object this visits the values only, so a marker in a key stays.
        for (auto& element : value)
            element = withBaseUrl(std::move(element), sandbox);
    }
    return value;
}

int queryNumber(const RecordedRequest& request, const std::string& name, int fallback) {
    const auto raw = request.queryValue(name);
    if (!raw)
        return fallback;
    int number = 0;
    const auto [end, error] = std::from_chars(raw->data(), raw->data() + raw->size(), number);
    // The whole text must be a number of at least 1: "5x", "0" and an overflowing value all give
    // the fallback. The fallback itself is not checked, so a caller can pass 0 to detect a missing
    // value.
    if (error != std::errc() || end != raw->data() + raw->size() || number < 1)
        return fallback;
    return number;
}

PageWindow pageWindow(const RecordedRequest& request, long total, const std::string& perPageName) {
    PageWindow window;
    window.perPage = std::min(queryNumber(request, perPageName, 20), 100);
    window.page = queryNumber(request, "page", 1);
    window.total = total;
    // Rounds up: 41 entries at 20 per page give 60 / 20 = 3. An empty list still has one page.
    window.lastPage = std::max(1L, (total + window.perPage - 1) / window.perPage);
    // Page 3 of those 41 covers 40 to 41, end excluded. A page past the last starts at total and
    // is empty.
    window.begin = std::min(total, static_cast<long>(window.page - 1) * window.perPage);
    window.end = std::min(total, window.begin + window.perPage);
    return window;
}

std::string sha256Hex(const std::string& input) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(input.data(), input.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        return {};
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        out.push_back(digits[digest[i] >> 4]);
        out.push_back(digits[digest[i] & 15]);
    }
    return out;
}

bool passwordMatches(const Json& member, const std::string& password) {
    const std::string expected = lower(text(member.value("passwordSha256", Json())));
    const std::string given = sha256Hex(password);
    // A member without a stored hash never matches, even if hashing failed and both texts are
    // empty. The sizes must agree first because CRYPTO_memcmp reads the same length from both.
    return !expected.empty() && expected.size() == given.size() &&
           CRYPTO_memcmp(expected.data(), given.data(), given.size()) == 0;
}

std::string nowUtc() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buffer;
}

} // namespace opac::sandbox::routes
