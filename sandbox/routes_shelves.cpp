// The member's reading lists ("shelves" in the backend's paths and fields).
//
// shelves.json keeps per member id the lists with their titles: catalogue ids, "all" for the whole
// catalogue, or title objects of their own (with an "id", or none: an entry without a catalogue id). `count`
// says how GET /shelves reports the number of titles: "number" (`item_count` 3), "text" (`item_count` "3") or
// "items_count" (no `item_count`, `items_count` 3).
#include "routes.h"

#include <algorithm>
#include <functional>

namespace opac::sandbox {

namespace {

using namespace routes;

// Serves a member's reading lists from the "shelves" data and fills them with titles from the
// "titles" data. Stored lists hold references in several forms, and `listTitles` resolves them
// into full titles for counting, membership tests and pages. Handlers check the sign-in and the
// input, copy the catalogue, then read or change one list through `withList`. What they need for
// the answer is copied out, so the reply is built after the change has ended.
const char* const kStatuses[] = {"want_to_read", "reading", "completed"};

// The entries of a list: title maps from titles.json, or the stored object of an entry without id.
// `catalogue` is the titles of titles.json, read before any change of the data: the data's lock is
// held while a change runs.
Json listTitles(const Json& list, const Json& catalogue) {
    const Json stored = list.value("titles", Json::array());
    Json out = Json::array();
    // No copy of the catalogue is stored for such a list, so it follows every later change of the
    // titles data.
    if (stored == "all")
        return catalogue;
    for (const Json& entry : stored) {
        if (entry.is_object()) {
            out.push_back(entry);
            continue;
        }
        for (const Json& title : catalogue) {
            // An id that the catalogue lacks adds nothing. With catalogue ids 1 to 5, the stored
            // titles [3, {"title": "Notes"}, 99] give two entries: title 3 and the object.
            if (text(title.value("id", Json())) == text(entry))
                out.push_back(title);
        }
    }
    return out;
}

// Takes the data's lock inside `data()`, so call it before or after `withList`, not from the
// change passed to it, where it would wait for a lock already held.
Json catalogueOf(const Sandbox& sandbox) {
    return sandbox.data("titles").value("items", Json::array());
}

// Works on the resolved titles, so an "all" list holds whatever is in the catalogue, and a stored
// id without a catalogue record does not count as held.
bool holdsTitle(const Json& list, const Json& catalogue, const std::string& catalogId) {
    for (const Json& title : listTitles(list, catalogue)) {
        // `contains` has to come first: `operator[]` on a const object must not be asked for a
        // missing key, and entries of their own may have no id.
        if (title.contains("id") && text(title["id"]) == catalogId)
            return true;
    }
    return false;
}

Json summary(const Json& list, const Json& catalogue) {
    // Counts resolved titles, not stored entries, so the number agrees with the total that `items`
    // reports.
    const long count = static_cast<long>(listTitles(list, catalogue).size());
    Json out = {{"id", list.value("id", Json())},
                {"name", list.value("name", Json())},
                {"reading_status", list.value("reading_status", Json())}};
    // Lists without a "count", and those with an unknown one, report a plain number.
    const std::string form = text(list.value("count", Json("number")));
    if (form == "text")
        out["item_count"] = std::to_string(count);
    else if (form == "items_count")
        out["items_count"] = count;
    else
        out["item_count"] = count;
    out["is_default"] = list.value("is_default", Json(false));
    out["is_shared"] = list.value("is_shared", Json(false));
    return out;
}

// GET /shelves: every list; with `catalogId`, one page of 20 (`page`, `per_page`) with whether each
// list holds that title and the paging block the picker checks. As a backend may, the lists that hold
// the title say so in three ways: true, 1 and "1" in turn.
Response list(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    const Json lists = sandbox.data("shelves").value(memberKey(*member), Json::array());
    const Json catalogue = catalogueOf(sandbox);
    const auto catalogId = request.query.find("catalogId");
    // Without a title to look for the answer is not paged, and `page` and `per_page` have no
    // effect.
    if (catalogId == request.query.end()) {
        Json items = Json::array();
        for (const Json& entry : lists)
            items.push_back(summary(entry, catalogue));
        return Response::json(200, Json{{"items", items}});
    }
    const PageWindow window = pageWindow(request, static_cast<long>(lists.size()));
    Json items = Json::array();
    static const Json kMarks[] = {Json(true), Json(1), Json("1")};
    // Counts the holding lists of this page, not the positions, and starts anew with each request.
    // If the first, third and fourth of four lists hold the title, the marks are true, false, 1
    // and "1".
    int marked = 0;
    for (long i = window.begin; i < window.end; ++i) {
        const Json& entry = lists[static_cast<size_t>(i)];
        const bool holds = holdsTitle(entry, catalogue, catalogId->second);
        items.push_back({{"id", entry.value("id", Json())},
                         {"name", entry.value("name", Json())},
                         {"contains_catalog", holds ? kMarks[marked++ % 3] : Json(false)}});
    }
    return Response::json(200, Json{{"items", items},
                                    {"pagination",
                                     {{"page", window.page},
                                      {"perPage", window.perPage},
                                      {"total", window.total},
                                      {"lastPage", window.lastPage}}}});
}

std::optional<Response> refusal(const std::optional<Json>& body) {
    // Runs first because the line after it dereferences the body; it has to have refused a missing
    // one.
    if (auto refused = namedEntryRefusal(body))
        return refused;
    const Json status = body->value("readingStatus", Json());
    // A missing or null status is accepted and means a list without one. Other values must equal
    // one of the three texts exactly, so "Reading" is refused.
    if (!status.is_null() &&
        std::none_of(std::begin(kStatuses), std::end(kStatuses), [&](const char* s) { return status == s; }))
        return message(422, "The reading status is not valid.");
    return std::nullopt;
}

Response create(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    const auto body = jsonBody(request);
    if (auto refused = refusal(body))
        return std::move(*refused);
    // The id comes from `addMemberEntry`, which hands it to this function; the entry it returns is
    // the one shown in the answer.
    const Json created = addMemberEntry(sandbox, "shelves", *member, [&](long id) {
        return Json{{"id", id},
                    {"name", trim(text(body->value("name", Json())))},
                    {"reading_status", body->value("readingStatus", Json())},
                    {"is_default", false},
                    {"is_shared", body->value("shared", Json(false)) == true},
                    {"count", "number"},
                    {"titles", Json::array()}};
    });
    // The catalogue is read after the entry has been added, when the lock is free again.
    return Response::json(201, Json{{"data", summary(created, catalogueOf(sandbox))}});
}

// Runs `change` on the member's list `id`; false when there is none.
bool withList(Sandbox& sandbox, const Json& member, const std::string& id,
              const std::function<void(Json& lists, size_t at)>& change) {
    return withMemberEntry(sandbox, "shelves", member, id, change);
}

Response update(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    const auto body = jsonBody(request);
    if (auto refused = refusal(body))
        return std::move(*refused);
    Json updated;
    const bool found = withList(sandbox, *member, request.pathParams.at("id"), [&](Json& lists, size_t at) {
        // A full replacement of these three fields: without "readingStatus" the status becomes
        // null, and without "shared" the list stops being shared. The titles, the count form and
        // the default mark stay as they were.
        lists[at]["name"] = trim(text(body->value("name", Json())));
        lists[at]["reading_status"] = body->value("readingStatus", Json());
        lists[at]["is_shared"] = body->value("shared", Json(false)) == true;
        // Copied, since the reference into the data must not be used once the change has ended.
        updated = lists[at];
    });
    if (!found)
        return message(404, "Reading list not found.");
    return Response::json(200, Json{{"data", summary(updated, catalogueOf(sandbox))}});
}

Response remove(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    bool isDefault = false;
    const bool found = withList(sandbox, *member, request.pathParams.at("id"), [&](Json& lists, size_t at) {
        // Tested in the same change that erases, so the mark cannot alter between the two steps.
        isDefault = lists[at].value("is_default", Json(false)) == true;
        if (!isDefault)
            lists.erase(lists.begin() + static_cast<long>(at));
    });
    // Asked before `isDefault`, which keeps its initial false when no list was found and would
    // then lead to a success answer.
    if (!found)
        return message(404, "Reading list not found.");
    if (isDefault)
        return message(422, "The default reading list cannot be deleted.");
    return Response::json(200, Json{{"message", "Reading list deleted."}});
}

// GET /shelves/<id>/items: `per_page` titles a page (20 unless given), paging at the top in snake
// case. Odd titles carry `cover_url`, even ones `coverUrl`.
Response items(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    Json titles;
    const Json catalogue = catalogueOf(sandbox);
    // Used for reading only: the change copies the resolved titles out and leaves the list as it
    // is.
    const bool found = withList(sandbox, *member, request.pathParams.at("id"),
                                [&](Json& lists, size_t at) { titles = listTitles(lists[at], catalogue); });
    if (!found)
        return message(404, "Reading list not found.");
    const PageWindow window = pageWindow(request, static_cast<long>(titles.size()));
    Json data = Json::array();
    for (long i = window.begin; i < window.end; ++i) {
        const Json& title = titles[static_cast<size_t>(i)];
        Json entry = Json::object();
        // An entry without a catalogue id goes out without the key rather than with null.
        if (title.contains("id"))
            entry["catalog_id"] = title["id"];
        entry["title"] = title.value("title", Json());
        entry["authors"] = title.value("authors", Json::array());
        const Json cover = withBaseUrl(title.value("coverUrl", Json()), sandbox);
        // `i` runs over the whole list, so a title's key does not depend on its page: with 20 a
        // page, the second page starts at i = 20, the 21st title, with "cover_url".
        entry[i % 2 == 0 ? "cover_url" : "coverUrl"] = cover;
        data.push_back(entry);
    }
    return Response::json(200, Json{{"data", data},
                                    {"current_page", window.page},
                                    {"per_page", window.perPage},
                                    {"last_page", window.lastPage},
                                    {"total", window.total}});
}

Response addItem(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    const auto body = jsonBody(request);
    // A missing body, a missing field and an empty one all end as an empty text and share one
    // answer.
    const std::string catalogId = body ? text(body->value("catalogId", Json())) : std::string();
    if (catalogId.empty())
        return message(422, "The catalogId field is required.");
    const Json catalogue = catalogueOf(sandbox);
    // The iterator points into `catalogue`, which has to outlive the change below. The title is
    // looked up before the list, so an unknown title gives 404 whatever the list id.
    const auto title = std::find_if(catalogue.begin(), catalogue.end(),
                                    [&](const Json& t) { return text(t.value("id", Json())) == catalogId; });
    if (title == catalogue.end())
        return message(404, "Catalogue record not found.");
    const bool found = withList(sandbox, *member, request.pathParams.at("id"), [&](Json& lists, size_t at) {
        Json& stored = lists[at]["titles"];
        // Such a list holds the title already, and it is a text, not an array that could take
        // another entry.
        if (stored == "all")
            return;
        // Adding a title twice leaves one entry, and the answer is 201 both times. What is stored
        // is the catalogue's own id, with its JSON type, not the text from the request.
        if (!holdsTitle(lists[at], catalogue, catalogId))
            stored.push_back((*title)["id"]);
    });
    if (!found)
        return message(404, "Reading list not found.");
    return Response::json(201, Json{{"message", "Added to the reading list."}});
}

Response removeItem(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    const std::string catalogId = request.pathParams.at("catalog_id");
    bool removed = false;
    const Json catalogue = catalogueOf(sandbox);
    const bool found = withList(sandbox, *member, request.pathParams.at("id"), [&](Json& lists, size_t at) {
        Json stored = lists[at].value("titles", Json::array());
        // One title cannot be taken out of "all", so the list is first written out as ids. With
        // catalogue titles 1, 2 and 3, removing 2 leaves [1, 3]; from then on the list no longer
        // follows the catalogue.
        if (stored == "all") {
            stored = Json::array();
            for (const Json& title : listTitles(lists[at], catalogue))
                stored.push_back(title["id"]);
        }
        Json kept = Json::array();
        for (const Json& entry : stored) {
            const Json id = entry.is_object() ? entry.value("id", Json()) : entry;
            // An entry without an id never matches and is kept. Ids are compared as text because
            // the path delivers text while the data may hold numbers.
            const bool match = !id.is_null() && text(id) == catalogId;
            // The loop does not stop at a match, so an id stored twice is removed in both places.
            removed = removed || match;
            if (!match)
                kept.push_back(entry);
        }
        lists[at]["titles"] = kept;
    });
    if (!found)
        return message(404, "Reading list not found.");
    // Tells a title that was not there from a removal that worked; the missing list has been
    // answered just above.
    if (!removed)
        return message(404, "The title is not in this reading list.");
    return Response::json(200, Json{{"message", "Removed from the reading list."}});
}

} // namespace

// A parameter matches one path segment without a slash, and a pattern must match the whole path,
// so "/shelves/5/items" reaches `items` and not a "/:id" route. The names "id" and "catalog_id"
// are the keys the handlers read from `pathParams`, so they have to change together.
void registerShelfRoutes(Sandbox& sandbox) {
    const std::string base = std::string(opacPrefix) + "/shelves";
    sandbox.route("GET", base, list);
    sandbox.route("POST", base, create);
    sandbox.route("PUT", base + "/:id", update);
    sandbox.route("DELETE", base + "/:id", remove);
    sandbox.route("GET", base + "/:id/items", items);
    sandbox.route("POST", base + "/:id/items", addItem);
    sandbox.route("DELETE", base + "/:id/items/:catalog_id", removeItem);
}

} // namespace opac::sandbox
