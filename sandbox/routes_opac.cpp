// The member's side of the OPAC: configuration, notifications and push devices.
#include "routes.h"

#include <algorithm>

namespace opac::sandbox {

namespace {

using namespace routes;

// The configuration lists the libraries with the fields the shell reads; the full entries are the
// library directory's.
Response configuration(const RecordedRequest&, Sandbox& sandbox) {
    Json reply = sandbox.data("configuration");
    // The string-key assignment further down throws on an array or a plain value, so anything but
    // an object is replaced by an empty one first.
    if (!reply.is_object())
        reply = Json::object();
    Json libraries = Json::array();
    for (const Json& library : sandbox.data("libraries").value("items", Json::array())) {
        // A field missing from the directory entry goes out as null, so each listed library has
        // the same four keys.
        libraries.push_back({{"id", library.value("id", Json())},
                             {"code", library.value("code", Json())},
                             {"name", library.value("name", Json())},
                             {"timezone", library.value("timezone", Json())}});
    }
    reply["libraries"] = std::move(libraries);
    return Response::json(200, withBaseUrl(std::move(reply), sandbox));
}

// A missing readAt and a null one both mean unread. Any other value, even an empty string, counts
// as read.
bool unread(const Json& notification) {
    return notification.value("readAt", Json()).is_null();
}

long unreadCount(const Json& items) {
    return static_cast<long>(std::count_if(items.begin(), items.end(), unread));
}

Response notifications(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    // Lists are kept per member, under the member's id as text. A member without an entry gets an
    // empty list.
    const Json all = sandbox.data("notifications").value(text(member->value("id", Json())), Json::array());
    // Only "1" and "true" switch the filter on. A missing parameter or any other value lists read
    // and unread alike.
    const std::string unreadOnly = lower(request.queryValue("unread_only").value_or(""));
    Json listed = Json::array();
    for (const Json& item : all) {
        if ((unreadOnly != "1" && unreadOnly != "true") || unread(item))
            listed.push_back(item);
    }
    // The window is sized from the filtered list, while unreadCount below is taken from all of the
    // member's notifications. The badge number therefore stays the same whatever page or filter is
    // asked for.
    const PageWindow window = pageWindow(request, static_cast<long>(listed.size()));
    Json items = Json::array();
    // The window is half-open: begin is included, end is not. Both index the filtered list.
    for (long i = window.begin; i < window.end; ++i)
        items.push_back(listed[static_cast<size_t>(i)]);
    return Response::json(200, Json{{"items", std::move(items)},
                                    {"unreadCount", unreadCount(all)},
                                    {"pagination",
                                     {{"page", window.page},
                                      {"perPage", window.perPage},
                                      {"total", window.total},
                                      {"lastPage", window.lastPage}}}});
}

Response markRead(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    const std::string memberId = text(member->value("id", Json()));
    const std::string id = request.pathParams.at("id");
    std::optional<Json> changed;
    long remaining = 0;
    // All that the reply needs is copied out inside this update, so the entry and the remaining
    // count belong to the same state of the data.
    sandbox.updateData("notifications", [&](Json& data) {
        // The checks come before data[memberId] because indexing a missing key would add a null
        // entry to the stored data. Returning here leaves `changed` empty, which becomes the 404
        // below.
        if (!data.is_object() || !data.contains(memberId) || !data[memberId].is_array())
            return;
        Json& items = data[memberId];
        for (Json& item : items) {
            if (text(item.value("id", Json())) != id)
                continue;
            // The first reading time is kept. Marking the same notification again still answers
            // 200, with the original readAt.
            if (unread(item))
                item["readAt"] = nowUtc();
            // The loop goes on after a match, so if two entries shared an id both would be marked
            // and the last one returned.
            changed = item;
        }
        // Counted after the marking: with three unread entries, reading one of them reports 2, and
        // reading it again still reports 2.
        remaining = unreadCount(items);
    });
    if (!changed)
        return message(404, "Notification not found.");
    return Response::json(200, Json{{"message", "Notification marked as read."},
                                    {"notification", *changed},
                                    {"unreadCount", remaining}});
}

Response markAllRead(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    const std::string memberId = text(member->value("id", Json()));
    // Taken once before the loop, so all entries marked by this request carry the same time.
    const std::string now = nowUtc();
    sandbox.updateData("notifications", [&](Json& data) {
        // A member without a list is no error here: nothing is stored and the reply is the same
        // 200.
        if (!data.is_object() || !data.contains(memberId) || !data[memberId].is_array())
            return;
        for (Json& item : data[memberId]) {
            if (unread(item))
                item["readAt"] = now;
        }
    });
    // The loop has stamped whatever was unread, so the count is zero without counting again.
    return Response::json(200, Json{{"message", "All notifications marked as read."}, {"unreadCount", 0}});
}

Response deleteNotification(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    const std::string memberId = text(member->value("id", Json()));
    const std::string id = request.pathParams.at("id");
    bool removed = false;
    sandbox.updateData("notifications", [&](Json& data) {
        if (!data.is_object() || !data.contains(memberId) || !data[memberId].is_array())
            return;
        Json& items = data[memberId];
        for (auto it = items.begin(); it != items.end(); ++it) {
            if (text((*it).value("id", Json())) == id) {
                // Erasing invalidates the iterator, so the loop must end right here. At most one
                // entry goes per request.
                items.erase(it);
                removed = true;
                break;
            }
        }
    });
    if (!removed)
        return message(404, "Notification not found.");
    return message(200, "Notification deleted.");
}

Response clearNotifications(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    const std::string memberId = text(member->value("id", Json()));
    sandbox.updateData("notifications", [&](Json& data) {
        // Unlike the other updates this one creates what is missing, so clearing works for a
        // member who never had a list, and clearing twice gives the same result.
        if (!data.is_object())
            data = Json::object();
        data[memberId] = Json::array();
    });
    return message(200, "All notifications cleared.");
}

// Trimming serves only the blank check; the token is returned exactly as sent. " abc " is stored
// with its spaces and has to be sent the same way to be removed.
std::optional<std::string> deviceToken(const Json& body) {
    const Json token = body.value("token", Json());
    if (!token.is_string() || trim(token.get<std::string>()).empty())
        return std::nullopt;
    return token.get<std::string>();
}

Response registerDevice(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    const auto body = jsonBody(request);
    // An absent body and a body without a usable token both end in the same 422. Past that check
    // `body` is known to hold a value.
    const auto token = body ? deviceToken(*body) : std::nullopt;
    if (!token)
        return Response::json(422, Json{{"message", "The token field is required."}});
    // Built once before the update, so the stored record and the one in the reply are identical,
    // registeredAt included.
    const Json device{{"memberId", member->value("id", Json())},
                      {"platform", body->value("platform", Json())},
                      {"token", *token},
                      {"registeredAt", nowUtc()}};
    sandbox.updateData("devices", [&](Json& data) {
        // Without an items array the whole block is replaced, not just that key.
        if (!data.is_object() || !data.value("items", Json()).is_array())
            data = Json{{"items", Json::array()}};
        Json& items = data["items"];
        for (auto it = items.begin(); it != items.end();) {
            // A token has one record at most, whoever registered it. If member 1 registers "t" and
            // member 2 then does the same, only member 2's record is left. erase() returns the
            // next position, so the loop steps forward only when nothing was erased.
            it = text((*it).value("token", Json())) == *token ? items.erase(it) : it + 1;
        }
        items.push_back(device);
    });
    return Response::json(201, Json{{"message", "Device registered."}, {"device", device}});
}

Response removeDevice(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    const auto body = jsonBody(request);
    const auto token = body ? deviceToken(*body) : std::nullopt;
    if (!token)
        return Response::json(422, Json{{"message", "The token field is required."}});
    const std::string memberId = text(member->value("id", Json()));
    sandbox.updateData("devices", [&](Json& data) {
        if (!data.is_object() || !data.value("items", Json()).is_array())
            return;
        Json& items = data["items"];
        for (auto it = items.begin(); it != items.end();) {
            // Both the member and the token must match, so a member cannot remove a token that is
            // now registered to someone else. The reply is 200 even when nothing matched.
            const bool mine = text((*it).value("memberId", Json())) == memberId;
            it = mine && text((*it).value("token", Json())) == *token ? items.erase(it) : it + 1;
        }
    });
    return message(200, "Device removed.");
}

} // namespace

void registerOpacRoutes(Sandbox& sandbox) {
    const std::string base = opacPrefix;
    sandbox.route("GET", base + "/configuration", configuration);
    sandbox.route("GET", base + "/notifications", notifications);
    sandbox.route("PUT", base + "/notifications/read-all", markAllRead);
    // The name after the colon is the key that markRead and deleteNotification read with
    // pathParams.at("id"), which throws if the key is absent. Rename both sides together.
    sandbox.route("PUT", base + "/notifications/:id/read", markRead);
    sandbox.route("DELETE", base + "/notifications/:id", deleteNotification);
    sandbox.route("DELETE", base + "/notifications", clearNotifications);
    sandbox.route("POST", base + "/devices", registerDevice);
    sandbox.route("DELETE", base + "/devices", removeDevice);
}

} // namespace opac::sandbox
