// The member's reading lists (shelves.json, by member id; each list holds catalogue ids in
// `items`): one page of them as seen from a title, and adding a title to one of them. As a
// backend may, the lists that hold the title say so in three ways: true, 1 and "1" in turn.
#include "routes.h"

#include <algorithm>

namespace opac::sandbox {

namespace {

using namespace routes;

std::string memberKey(const Json& member) {
    return text(member.value("id", Json()));
}

Json listsOf(Sandbox& sandbox, const std::string& memberId) {
    const Json data = sandbox.data("shelves");
    const Json lists = data.is_object() ? data.value(memberId, Json::array()) : Json::array();
    return lists.is_array() ? lists : Json::array();
}

bool holds(const Json& list, const std::string& catalogId) {
    for (const Json& item : list.value("items", Json::array())) {
        if (!catalogId.empty() && text(item) == catalogId)
            return true;
    }
    return false;
}

Response shelves(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    const Json lists = listsOf(sandbox, memberKey(*member));
    const std::string catalogId = trim(request.queryValue("catalogId").value_or(""));
    const PageWindow window = pageWindow(request, static_cast<long>(lists.size()));
    Json items = Json::array();
    int marked = 0;
    for (long i = window.begin; i < window.end; ++i) {
        const Json& list = lists[static_cast<size_t>(i)];
        Json entry{{"id", list.value("id", Json())},
                   {"name", list.value("name", Json())},
                   {"itemsCount", list.value("items", Json::array()).size()},
                   {"readingStatus", list.value("readingStatus", Json())}};
        if (!catalogId.empty()) {
            if (holds(list, catalogId)) {
                static const Json kMarks[] = {Json(true), Json(1), Json("1")};
                entry["contains_catalog"] = kMarks[marked++ % 3];
            } else {
                entry["contains_catalog"] = false;
            }
        }
        items.push_back(std::move(entry));
    }
    return Response::json(200, Json{{"items", std::move(items)},
                                    {"pagination",
                                     {{"page", window.page},
                                      {"perPage", window.perPage},
                                      {"total", window.total},
                                      {"lastPage", window.lastPage}}}});
}

Response addItem(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    const std::string shelfId = request.pathParams.at("id");
    const auto body = jsonBody(request);
    const std::string catalogId = body ? trim(text(body->value("catalogId", Json()))) : "";
    if (catalogId.empty())
        return message(422, "Choose a title to add.");
    bool found = false;
    sandbox.updateData("shelves", [&](Json& data) {
        Json& lists = data[memberKey(*member)];
        if (!lists.is_array())
            return;
        for (Json& list : lists) {
            if (text(list.value("id", Json())) != shelfId)
                continue;
            found = true;
            if (!holds(list, catalogId))
                list["items"].push_back(catalogId);
        }
    });
    if (!found)
        return message(404, "Reading list not found.");
    return Response::json(201, Json{{"message", "Added to the reading list."}});
}

} // namespace

void registerShelfRoutes(Sandbox& sandbox) {
    const std::string base = opacPrefix;
    sandbox.route("GET", base + "/shelves", shelves);
    sandbox.route("POST", base + "/shelves/:id/items", addItem);
}

} // namespace opac::sandbox
