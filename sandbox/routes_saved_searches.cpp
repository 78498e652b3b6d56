// The member's saved catalogue searches.
#include "routes.h"

namespace opac::sandbox {

namespace {

using namespace routes;

Response list(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    // A member who has saved nothing gets an empty list, not a 404.
    return Response::json(
        200, Json{{"data", sandbox.data("saved_searches").value(memberKey(*member), Json::array())}});
}

// The refusal of a body without a name or a criteria object, if any.
std::optional<Response> refusal(const std::optional<Json>& body) {
    // Has to run first: the criteria check below dereferences the body and relies on a missing one
    // having been refused here.
    if (auto refused = namedEntryRefusal(body))
        return refused;
    if (!body->value("criteria", Json()).is_object())
        return message(422, "The criteria field must be an object.");
    return std::nullopt;
}

Response create(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    const auto body = jsonBody(request);
    if (auto refused = refusal(body))
        return std::move(*refused);
    const Json created = addMemberEntry(sandbox, "saved_searches", *member, [&](long id) {
        // Builds the record around the id handed in. The request says notifyNewMatches, while the
        // stored field is notify_new_matches. Only a JSON true switches it on: 1 or "true" is
        // stored as false.
        return Json{{"id", id},
                    {"name", trim(text(body->value("name", Json())))},
                    {"criteria", body->value("criteria", Json::object())},
                    {"notify_new_matches", body->value("notifyNewMatches", Json(false)) == true}};
    });
    return Response::json(201, Json{{"data", created}});
}

Response update(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    const auto body = jsonBody(request);
    if (auto refused = refusal(body))
        return std::move(*refused);
    Json updated;
    // The entry is changed in place and copied to `updated` within the callback, so the reply
    // shows what was stored.
    const bool found = withMemberEntry(
        sandbox, "saved_searches", *member, request.pathParams.at("id"), [&](Json& entries, size_t at) {
            Json& entry = entries[at];
            // All three fields are replaced, not merged. A request that leaves out
            // notifyNewMatches therefore turns it off, even if it was on before. The id is
            // untouched.
            entry["name"] = trim(text(body->value("name", Json())));
            entry["criteria"] = body->value("criteria", Json::object());
            entry["notify_new_matches"] = body->value("notifyNewMatches", Json(false)) == true;
            updated = entry;
        });
    if (!found)
        return message(404, "Saved search not found.");
    return Response::json(200, Json{{"data", updated}});
}

Response remove(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    // The callback gets the whole list and a position, so it can erase the entry itself. It is
    // expected to run only for a match; otherwise the result is false and becomes the 404.
    const bool found = withMemberEntry(
        sandbox, "saved_searches", *member, request.pathParams.at("id"),
        [](Json& entries, size_t at) { entries.erase(entries.begin() + static_cast<long>(at)); });
    if (!found)
        return message(404, "Saved search not found.");
    return Response::json(200, Json{{"message", "Saved search deleted."}});
}

} // namespace

void registerSavedSearchRoutes(Sandbox& sandbox) {
    const std::string base = std::string(opacPrefix) + "/saved-searches";
    sandbox.route("GET", base, list);
    sandbox.route("POST", base, create);
    // update() and remove() look the entry up by this "id" segment, so the name must match theirs.
    sandbox.route("PUT", base + "/:id", update);
    sandbox.route("DELETE", base + "/:id", remove);
}

} // namespace opac::sandbox
