// Member services and joining the library: the member's service requests with the services the
// libraries offer, applications and deletions; the registration settings and membership requests,
// which need no signed-in member.
#include "routes.h"

#include <QUuid>

#include <algorithm>
#include <regex>

namespace opac::sandbox {

namespace {

using namespace routes;

// Answers requests from two data sets that the sandbox keeps in memory, one for service requests
// and one for registration. A handler first checks what was sent against a copy from `data()`,
// then makes its change inside `updateData()`. Both calls take the same lock, which is not
// recursive, so `data()` must not be called from within a change. Service requests lie under
// "requests" by member id, newest first, while membership requests are one plain array.
constexpr const char* kRequests = "service_requests";
constexpr const char* kRegistration = "registration";

// JSON object keys are strings, so the id is turned into text; `list`, `create` and `remove` must
// use the same key to meet the same requests.
std::string memberKey(const Json& member) {
    return text(member.value("id", Json()));
}

std::string upper(std::string value) {
    // The parameter is an unsigned char because `toupper` is undefined for the negative values
    // that bytes above 127 can have as plain char.
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return value;
}

// The code a member types to delete a request: the id without hyphens, its first six characters.
std::string confirmationCode(const std::string& id) {
    std::string code;
    for (char c : id) {
        if (c != '-')
            code += c;
    }
    // The id "3f9a-1c2e" gives "3F9A1C". An id with fewer than six characters left gives all of
    // them, as `substr` stops at the end. Upper case here matches the upper-cased input in
    // `remove`.
    return upper(code.substr(0, 6));
}

// A copy: callers pass lists that `value()` copied out of the data.
std::optional<Json> findLibrary(const Json& libraries, const std::string& id) {
    // Ids are compared as text, and the first match wins if an id occurs twice.
    for (const Json& library : libraries) {
        if (text(library.value("id", Json())) == id)
            return library;
    }
    return std::nullopt;
}

Response list(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    // One copy serves the items, the capabilities and the libraries, so all three show the same
    // moment. The data set has to be an object: `value()` throws on null, which the dispatcher
    // answers with 500.
    const Json data = sandbox.data(kRequests);
    // A member who has not applied for anything has no entry yet and gets an empty page rather
    // than an error.
    const Json items = data.value("requests", Json::object()).value(memberKey(*member), Json::array());
    const PageWindow window = pageWindow(request, long(items.size()), "perPage");
    Json page = Json::array();
    // `end` is exclusive, and the positions count over the whole list, not within the page.
    for (long i = window.begin; i < window.end; ++i)
        page.push_back(items[size_t(i)]);
    return Response::json(200, Json{{"items", page},
                                    {"pagination",
                                     {{"page", window.page},
                                      {"perPage", window.perPage},
                                      {"total", window.total},
                                      {"lastPage", window.lastPage}}},
                                    {"capabilities", data.value("capabilities", Json::object())},
                                    {"libraries", data.value("libraries", Json::array())}});
}

// The refusal of an application, if any: a known service that the library offers, a library that
// takes applications, and the fields that service needs within their lengths.
std::optional<Response> refusal(const std::optional<Json>& body, const Json& data) {
    // This check has to stay first, because everything below dereferences the body.
    if (!body)
        return message(422, "The request body must be a JSON object.");
    const std::string type = text(body->value("type", Json()));
    static const std::vector<std::string> kTypes{"enquiry", "title_request", "interlibrary_loan",
                                                 "clearance"};
    if (std::find(kTypes.begin(), kTypes.end(), type) == kTypes.end())
        return message(422, "The selected service type is invalid.");
    // Nothing but the JSON value true counts as offered: a missing capability reads as null, and 1
    // or "true" are refused as well.
    if (data.value("capabilities", Json::object()).value(type, Json()) != Json(true))
        return message(422, "This service is not currently offered.");
    if (!findLibrary(data.value("libraries", Json::array()), text(body->value("libraryId", Json()))))
        return message(422, "Choose a library that takes applications.");
    // Trimmed, so a field of nothing but blanks counts as empty in the checks below.
    const auto field = [&](const char* name) { return trim(text(body->value(name, Json()))); };
    // An enquiry needs two texts and the two title services a title; a clearance needs no field of
    // its own, just the library and the request key.
    if (type == "enquiry" && (field("subject").empty() || field("message").empty()))
        return message(422, "The subject and the message are required.");
    if ((type == "title_request" || type == "interlibrary_loan") && field("title").empty())
        return message(422, "The title field is required.");
    // `size()` counts bytes, and a UTF-8 character takes at most four. A subject of 180 characters
    // therefore fits into 720 bytes whatever its script, and plain ASCII may run to 720
    // characters.
    if (field("subject").size() > 180 * 4 || field("title").size() > 240 * 4 ||
        field("message").size() > 5000 * 4)
        return message(422, "A field is longer than allowed.");
    // `create` recognises a repeated application by this key, so one without it cannot be
    // accepted.
    if (field("requestKey").empty())
        return message(422, "The request key is required.");
    return std::nullopt;
}

Response create(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    const auto body = jsonBody(request);
    // The checks work on a copy and finish before the change begins, so a refused application
    // leaves the data untouched.
    if (auto refused = refusal(body, sandbox.data(kRequests)))
        return std::move(*refused);
    const std::string key = text(body->value("requestKey", Json()));
    Json created;
    bool repeated = false;
    // Looking for the key and inserting the request happen under one lock. Were they two steps,
    // the same application arriving twice at once could be stored twice.
    sandbox.updateData(kRequests, [&](Json& data) {
        Json& items = data["requests"][memberKey(*member)];
        // On a member's first application `operator[]` has just created this entry as null, so it
        // is made an array before use.
        if (!items.is_array())
            items = Json::array();
        // The same application sent again (a lost answer, a retry) is the request made the first time.
        for (const Json& item : items) {
            // The search covers this member's requests alone; another member may use the same key
            // without a clash.
            if (text(item.value("requestKey", Json())) == key) {
                created = item;
                repeated = true;
                return;
            }
        }
        const std::string type = text(body->value("type", Json()));
        // Looked up again because the data may have changed since `refusal` saw its copy; if the
        // library is gone by now, its name is stored as null.
        const std::optional<Json> library =
            findLibrary(data.value("libraries", Json::array()), text(body->value("libraryId", Json())));
        const std::string now = nowUtc();
        const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        Json details = {{"message", trim(text(body->value("message", Json())))}};
        // A field that was not sent is left out of the details, whereas the message is always
        // there, if need be as an empty text.
        for (const char* name : {"title", "author", "identifier"}) {
            if (body->contains(name))
                details[name] = trim(text(body->value(name, Json())));
        }
        // `remove` compares the revision and the source with what the client sends back, so both
        // have to be in the item returned here.
        created = {{"id", id},
                   {"type", type},
                   {"source", type},
                   {"revision", 1},
                   {"status", "submitted"},
                   {"requestKey", key},
                   {"details", details},
                   {"history", Json::array({{{"status", "submitted"}, {"createdAt", now}, {"message", ""}}})},
                   {"historyTruncated", false},
                   {"libraryName", library ? library->value("name", Json()) : Json()},
                   {"createdAt", now}};
        if (body->contains("subject"))
            created["subject"] = trim(text(body->value("subject", Json())));
        // Inserted at the front, so the newest request opens the first page of `list`.
        items.insert(items.begin(), created);
    });
    // 201 tells of a new request and 200 of a repeated one; the item in a repeated answer is the
    // stored one, with its first id and time.
    return Response::json(repeated ? 200 : 201,
                          Json{{"message", "Your application was received."}, {"item", created}});
}

Response remove(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    const auto body = jsonBody(request);
    if (!body)
        return message(422, "The request body must be a JSON object.");
    const std::string id = request.pathParams.at("id");
    std::optional<Response> refused;
    bool found = false;
    // The outcome is noted in `refused` and `found` and answered after the change, since a return
    // inside the lambda leaves just the lambda.
    sandbox.updateData(kRequests, [&](Json& data) {
        Json& items = data["requests"][memberKey(*member)];
        if (!items.is_array())
            return;
        for (auto it = items.begin(); it != items.end(); ++it) {
            // Only the signed-in member's own requests are searched, so the id of another member's
            // request ends in 404.
            if (text(it->value("id", Json())) != id)
                continue;
            found = true;
            // Blanks around the code and its case do not matter: " 3f9a1c " matches "3F9A1C".
            if (upper(trim(text(body->value("confirmation", Json())))) != confirmationCode(id)) {
                refused = message(422, "The confirmation code does not match.");
            } else if (body->value("revision", Json()) != it->value("revision", Json()) ||
                       body->value("source", Json()) != it->value("source", Json())) {
                refused =
                    message(422, "This request has changed since it was loaded. Refresh and try again.");
            } else {
                // Erasing invalidates the iterator, so the loop must not go on; the return below
                // sees to that.
                items.erase(it);
            }
            return;
        }
    });
    if (!found)
        return message(404, "Service request not found.");
    if (refused)
        return std::move(*refused);
    return Response::json(200, Json{{"message", "The service request was deleted."}});
}

Response settings(const RecordedRequest&, Sandbox& sandbox) {
    Json data = sandbox.data(kRegistration);
    // `data` is a copy, so the stored requests stay. They hold names and e-mail addresses, which
    // this answer would otherwise give to anyone, as it needs no sign-in.
    data.erase("requests");
    return Response::json(200, data);
}

// A membership request: the checks of the form again, an open registration, a library that takes
// members, and an e-mail address that no member or earlier request holds.
Response registerMember(const RecordedRequest& request, Sandbox& sandbox) {
    const auto body = jsonBody(request);
    if (!body)
        return message(422, "The request body must be a JSON object.");
    const Json data = sandbox.data(kRegistration);
    // A missing setting reads as null and counts as closed. This comes before the field checks, so
    // a closed registration answers 403 whatever the form holds.
    if (data.value("registration", Json::object()).value("enabled", Json()) != Json(true))
        return message(403, "This library is not accepting online membership requests.");
    const auto field = [&](const char* name) { return trim(text(body->value(name, Json()))); };
    // The first empty field in this order is the one named, as in "The email field is required."
    for (const char* name : {"name", "email", "phone", "library_id"}) {
        if (field(name).empty())
            return message(422, std::string("The ") + name + " field is required.");
    }
    static const std::regex email("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$");
    if (!std::regex_match(field("email"), email))
        return message(422, "The email must be a valid email address.");
    // Not trimmed, unlike the other fields, because blanks can belong to a password. The length is
    // counted in bytes.
    const std::string password = text(body->value("password", Json()));
    if (password.size() < 6)
        return message(422, "The password must be at least 6 characters.");
    if (password != text(body->value("password_confirmation", Json())))
        return message(422, "The password confirmation does not match.");
    if (body->value("terms", Json()) != Json(true))
        return message(422, "The terms must be accepted.");
    const std::optional<Json> library =
        findLibrary(data.value("libraries", Json::array()), field("library_id"));
    if (!library)
        return message(422, "The selected library is invalid.");
    const std::string address = lower(field("email"));
    bool known = false;
    for (const Json& entry : sandbox.data("members").value("items", Json::array()))
        known = known || lower(text(entry.value("email", Json()))) == address;
    for (const Json& entry : data.value("requests", Json::array()))
        known = known || lower(text(entry.value("email", Json()))) == address;
    if (known)
        return message(422,
                       "An account with this email address already exists. Sign in or reset your password.");
    // Kept without the password: the sandbox stores no secrets it does not need.
    sandbox.updateData(kRegistration, [&](Json& all) {
        // `push_back` turns a missing "requests" into an array, so the data file need not have
        // one.
        all["requests"].push_back({{"email", field("email")},
                                   {"name", field("name")},
                                   {"library_id", field("library_id")},
                                   {"createdAt", nowUtc()}});
    });
    return Response::json(201, Json{{"message", "Thank you. " + text(library->value("name", Json())) +
                                                    " will review your membership request and e-mail you."}});
}

} // namespace

void registerServiceRoutes(Sandbox& sandbox) {
    const std::string base = std::string(opacPrefix) + "/service-requests";
    sandbox.route("GET", base, list);
    sandbox.route("POST", base, create);
    // The name after the colon becomes the key in `pathParams`, where `remove` reads it with
    // `at("id")`; a different name here would make that throw.
    sandbox.route("DELETE", base + "/:id", remove);
    sandbox.route("GET", std::string(opacPrefix) + "/registration/settings", settings);
    sandbox.route("POST", std::string(opacPrefix) + "/registration", registerMember);
}

} // namespace opac::sandbox
