// The member's saved catalogue searches.
#include "routes.h"

namespace opac::sandbox {

namespace {

using namespace routes;

std::string memberKey(const Json& member) {
    return text(member.value("id", Json()));
}

Response list(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    return Response::json(
        200, Json{{"data", sandbox.data("saved_searches").value(memberKey(*member), Json::array())}});
}

// The refusal of a body without a name or a criteria object, if any.
std::optional<Response> refusal(const std::optional<Json>& body) {
    if (!body)
        return message(422, "The request body must be a JSON object.");
    if (trim(text(body->value("name", Json()))).empty())
        return message(422, "The name field is required.");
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
    Json created;
    sandbox.updateData("saved_searches", [&](Json& all) {
        if (!all.is_object())
            all = Json::object();
        long next = 1;
        for (const auto& [key, entries] : all.items()) {
            for (const Json& entry : entries)
                next = std::max(next, entry.value("id", 0L) + 1);
        }
        created = {{"id", next},
                   {"name", trim(text(body->value("name", Json())))},
                   {"criteria", body->value("criteria", Json::object())},
                   {"notify_new_matches", body->value("notifyNewMatches", Json(false)) == true}};
        all[memberKey(*member)].push_back(created);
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
    const std::string id = request.pathParams.at("id");
    Json updated;
    sandbox.updateData("saved_searches", [&](Json& all) {
        for (Json& entry : all[memberKey(*member)]) {
            if (text(entry.value("id", Json())) != id)
                continue;
            entry["name"] = trim(text(body->value("name", Json())));
            entry["criteria"] = body->value("criteria", Json::object());
            entry["notify_new_matches"] = body->value("notifyNewMatches", Json(false)) == true;
            updated = entry;
        }
    });
    if (updated.is_null())
        return message(404, "Saved search not found.");
    return Response::json(200, Json{{"data", updated}});
}

Response remove(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    const std::string id = request.pathParams.at("id");
    bool found = false;
    sandbox.updateData("saved_searches", [&](Json& all) {
        Json& entries = all[memberKey(*member)];
        Json kept = Json::array();
        for (const Json& entry : entries) {
            if (text(entry.value("id", Json())) == id)
                found = true;
            else
                kept.push_back(entry);
        }
        entries = std::move(kept);
    });
    if (!found)
        return message(404, "Saved search not found.");
    return Response::json(200, Json{{"message", "Saved search deleted."}});
}

} // namespace

void registerSavedSearchRoutes(Sandbox& sandbox) {
    const std::string base = std::string(opacPrefix) + "/saved-searches";
    sandbox.route("GET", base, list);
    sandbox.route("POST", base, create);
    sandbox.route("PUT", base + "/:id", update);
    sandbox.route("DELETE", base + "/:id", remove);
}

} // namespace opac::sandbox
