// Sign-in and the account look-up.
#include "routes.h"

namespace opac::sandbox {

namespace {

using namespace routes;

// A member signs in with the e-mail address, phone number or member number, in any letter case.
std::optional<Json> memberByLogin(const Json& members, const std::string& login) {
    // The caller passes the login already trimmed and in lower case, and each stored value is
    // brought to the same form here. An empty stored field is passed over, so a member without a
    // phone number cannot match on it. The first match in the order of the items wins.
    for (const Json& member : members.value("items", Json::array())) {
        for (const char* field : {"email", "phone", "memberNumber"}) {
            const std::string value = lower(trim(text(member.value(field, Json()))));
            if (!value.empty() && value == login)
                return member;
        }
    }
    return std::nullopt;
}

// The parameter hides the text() helper inside this function. For "user_id" the body is a message
// plus errors of the form {"user_id": [message]}.
Response validationError(const std::string& field, const std::string& text) {
    return Response::json(422, Json{{"message", text}, {"errors", {{field, Json::array({text})}}}});
}

Response login(const RecordedRequest& request, Sandbox& sandbox) {
    const auto body = jsonBody(request);
    if (!body)
        return message(400, "The request body must be a JSON object.");
    const Json userId = body->value("user_id", Json());
    const Json password = body->value("password", Json());
    // A user id of blanks counts as missing. The password is not trimmed, since blanks can be part
    // of it.
    if (!userId.is_string() || trim(userId.get<std::string>()).empty())
        return validationError("user_id", "The user id field is required.");
    if (!password.is_string() || password.get<std::string>().empty())
        return validationError("password", "The password field is required.");

    const auto member = memberByLogin(sandbox.data("members"), lower(trim(userId.get<std::string>())));
    // An unknown login and a wrong password get the same reply, so it does not tell which logins
    // exist. The member test has to come first because the second operand dereferences it.
    if (!member || !passwordMatches(*member, password.get<std::string>()))
        return message(401, "These credentials do not match our records.");
    return Response::json(200, Json{{"access_token", sandbox.issueToken(text(member->value("id", Json())))},
                                    {"token_type", "Bearer"},
                                    {"user", member->value("user", Json::object())}});
}

Response me(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    return Response::json(200, member->value("user", Json::object()));
}

} // namespace

// These paths are written out in full, while the card and catalogue routes start with opacPrefix.
void registerAuthRoutes(Sandbox& sandbox) {
    sandbox.route("POST", "/v1/auth/login", login);
    sandbox.route("GET", "/v1/auth/me", me);
}

} // namespace opac::sandbox
