#pragma once

#include "sandbox.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// The built-in routes, one file per area of the backend, and the helpers they share.
namespace opac::sandbox {

void registerAuthRoutes(Sandbox& sandbox);
void registerOpacRoutes(Sandbox& sandbox);
void registerCatalogRoutes(Sandbox& sandbox);
void registerLibraryRoutes(Sandbox& sandbox);
void registerSavedSearchRoutes(Sandbox& sandbox);
void registerUpdateRoutes(Sandbox& sandbox);
void registerReadingRoomRoutes(Sandbox& sandbox);
void registerAccountRoutes(Sandbox& sandbox);
void registerDigitalRoutes(Sandbox& sandbox);
void registerServiceRoutes(Sandbox& sandbox);
void registerCardRoutes(Sandbox& sandbox);
void registerShelfRoutes(Sandbox& sandbox);

namespace routes {

inline constexpr const char* opacPrefix = "/v1/opac";

// The text form of a JSON value: strings as they are, null as empty, anything else as JSON text.
std::string text(const Json& value);
std::string lower(std::string value);
std::string trim(const std::string& value);

Response message(int status, const std::string& text);
Response unauthenticated();

// The request body as a JSON object; nullopt when it is not one.
std::optional<Json> jsonBody(const RecordedRequest& request);

// The sample member that the request's bearer token belongs to; nullopt without a valid token.
std::optional<Json> signedInMember(const RecordedRequest& request, Sandbox& sandbox);

// The key of a member's own entries in the sample data (reading lists, saved searches, records): the
// member's id as text.
std::string memberKey(const Json& member);

// For the data sets that keep a list of named entries per member (reading lists, saved searches):
// the refusal of a body that is not a JSON object or has no name, if any.
std::optional<Response> namedEntryRefusal(const std::optional<Json>& body);
// Adds the entry `make` builds from the next free id (one past the largest whole-number id of any
// member's entries, 1 for none) to the member's list in the data set `name`; returns it.
Json addMemberEntry(Sandbox& sandbox, const std::string& name, const Json& member,
                    const std::function<Json(long id)>& make);
// Runs `change` on the member's entry whose id reads `id` (the first one) in the data set `name`;
// false when there is none.
bool withMemberEntry(Sandbox& sandbox, const std::string& name, const Json& member, const std::string& id,
                     const std::function<void(Json& entries, std::size_t at)>& change);

// The library a request is limited to: the X-OPAC-Library header, else the `library_id` query.
std::string requestLibrary(const RecordedRequest& request);

// Replaces "{baseUrl}" in every text of the value with the sandbox's base URL, so that absolute
// asset URLs in the sample data point at this sandbox whatever its port.
Json withBaseUrl(Json value, const Sandbox& sandbox);

// A positive integer query parameter, else the fallback.
int queryNumber(const RecordedRequest& request, const std::string& name, int fallback);

// One page of a list of `total` items, from the request's `page` (1 by default) and `per_page` (20 by
// default, at most 100): the items from `begin` up to `end`.
struct PageWindow {
    int page = 1;
    int perPage = 20;
    long total = 0;
    long lastPage = 1;
    long begin = 0;
    long end = 0;
};
PageWindow pageWindow(const RecordedRequest& request, long total,
                      const std::string& perPageName = "per_page");

// Whether `password` is the one whose SHA-256 digest the member's `passwordSha256` holds.
bool passwordMatches(const Json& member, const std::string& password);
std::string sha256Hex(const std::string& input);

// What /v1/opac/account answers for the member: the profile and reading summary of members.json,
// the lists and fines of account_records.json. The home page's member sections read the same.
Json accountSummary(const Json& member, Sandbox& sandbox);

// The current moment as UTC ISO-8601 text ("2026-12-16T09:30:00Z").
std::string nowUtc();

} // namespace routes
} // namespace opac::sandbox
