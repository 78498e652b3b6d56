// The member's card and notification preferences. Cards live in cards.json and preferences in
// notification_preferences.json, both by member id.
#include "routes.h"

namespace opac::sandbox {

namespace {

using namespace routes;

Response card(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    // A member without an entry yields null here, which fails the object test and becomes a 404.
    const Json entry = sandbox.data("cards").value(memberKey(*member), Json());
    if (!entry.is_object())
        return message(404, "No library card for this member.");
    return Response::json(200, withBaseUrl(entry, sandbox));
}

// The reply is the stored record: snake_case keys, the per-event preferences as a JSON text.
Response preferences(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    // Without a stored record the reply shows the defaults: e-mail and push on, the other two
    // channels off. Nothing is written, so the defaults are not saved until the member sends a
    // PUT.
    Json entry = sandbox.data("notification_preferences").value(memberKey(*member), Json());
    if (!entry.is_object())
        entry = Json{{"email_enabled", true},
                     {"push_enabled", true},
                     {"sms_enabled", false},
                     {"whatsapp_enabled", false},
                     {"event_preferences_json", nullptr}};
    return Response::json(200, entry);
}

// The body is camelCase with booleans and `events` as a list, an object or null.
Response savePreferences(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    const auto body = jsonBody(request);
    // The object test must precede the value() calls below, which throw on a list or a plain
    // value.
    if (!body || !body->is_object())
        return message(422, "The preferences are invalid.");
    // Each switch must be present as a real boolean: a missing key reads as null and fails, as do
    // 1 and "true". Past this loop the at() calls below cannot fail.
    for (const char* key : {"emailEnabled", "pushEnabled", "smsEnabled", "whatsappEnabled"}) {
        if (!body->value(key, Json()).is_boolean())
            return Response::json(
                422, Json{{"message", std::string("The ") + key + " field must be true or false."}});
    }
    // A missing `events` key and an explicit null are treated alike.
    const Json events = body->value("events", Json());
    if (!events.is_null() && !events.is_structured())
        return message(422, "The events field must be a list or an object.");
    // The events are kept as serialized text, so {"due":true} is stored as the string
    // "{\"due\":true}". Null stays a JSON null and does not become the text "null". The new record
    // replaces the old one whole.
    Json stored{{"email_enabled", body->at("emailEnabled")},
                {"push_enabled", body->at("pushEnabled")},
                {"sms_enabled", body->at("smsEnabled")},
                {"whatsapp_enabled", body->at("whatsappEnabled")},
                {"event_preferences_json", events.is_null() ? Json() : Json(events.dump())}};
    // A document that is not an object yet is reset to an empty one, so that the member key can be
    // assigned.
    sandbox.updateData("notification_preferences", [&](Json& data) {
        if (!data.is_object())
            data = Json::object();
        data[memberKey(*member)] = stored;
    });
    return Response::json(200,
                          Json{{"message", "Notification preferences updated."}, {"preferences", stored}});
}

} // namespace

// GET and PUT share one path, and both answer with snake_case records although the PUT body is
// camelCase.
void registerCardRoutes(Sandbox& sandbox) {
    const std::string base = opacPrefix;
    sandbox.route("GET", base + "/card", card);
    sandbox.route("GET", base + "/notification-preferences", preferences);
    sandbox.route("PUT", base + "/notification-preferences", savePreferences);
}

} // namespace opac::sandbox
