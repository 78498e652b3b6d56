// Digital lending: opening or borrowing a title's digital resource (a loan), the access grant of a
// loan, progress reports, and the lent content itself under a one-time-looking token. Loans and
// tokens live in the document "digital_loans" (the sample audio loan and its fixed token come from
// data/digital_loans.json); the document "digital_switches" changes
// what a grant or a loan reply holds, for tests:
//   grant: "accessPath" (default), "accessUrl" (an absolute address instead) or "none" (neither);
//   loanWithoutId: true drops the loan's `id` from the open and borrow replies.
#include "routes.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <random>

namespace opac::sandbox {

namespace {

using namespace routes;

std::optional<Json> titleForResource(Sandbox& sandbox, const std::string& resourceId) {
    for (const Json& title : sandbox.data("titles").value("items", Json::array())) {
        if (!resourceId.empty() && text(title.value("digitalResourceId", Json())) == resourceId)
            return title;
    }
    return std::nullopt;
}

// An in-memory document, an empty object until something is stored in it.
Json document(Sandbox& sandbox, const std::string& name) {
    const Json value = sandbox.data(name);
    return value.is_object() ? value : Json::object();
}

Json switches(Sandbox& sandbox) {
    return document(sandbox, "digital_switches");
}

std::string utcIn(std::chrono::hours ahead) {
    const std::time_t at = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + ahead);
    std::tm parts{};
    gmtime_r(&at, &parts);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return buffer;
}

std::string randomToken() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::mt19937_64 generator(device());
    std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2);
    std::string token;
    for (int i = 0; i < 64; ++i)
        token.push_back(alphabet[pick(generator)]);
    return token;
}

Response startLoan(const RecordedRequest& request, Sandbox& sandbox, bool open) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    const auto title = titleForResource(sandbox, request.pathParams.at("id"));
    if (!title)
        return message(404, "Digital resource not found.");
    const Json access = title->value("digitalAccess", Json::object());
    const bool openToMembers = text(access.value("accessPolicy", Json())) == "open_to_members";
    if (open && !openToMembers)
        return message(422, "This title must be borrowed.");
    Json loan;
    sandbox.updateData("digital_loans", [&](Json& data) {
        if (!data.is_object())
            data = Json::object();
        const long number = data.value("nextId", 1L);
        data["nextId"] = number + 1;
        loan = {{"id", "dl-" + std::to_string(number)},
                {"memberId", member->value("id", Json())},
                {"digitalResourceId", title->value("digitalResourceId", Json())},
                {"catalogId", title->value("id", Json())},
                {"title", title->value("title", Json())},
                {"format", access.value("format", Json())},
                {"type", text(access.value("format", Json())) == "mp3" ? "audiobook" : "ebook"},
                {"status", "active"},
                {"expiresAt", utcIn(std::chrono::hours(24 * 14))},
                {"progress", 0},
                {"actions", {{"canCache", false}, {"canDownload", access.value("downloadAllowed", false)}}}};
        data["loans"][text(loan["id"])] = loan;
    });
    if (switches(sandbox).value("loanWithoutId", false))
        loan.erase("id");
    return Response::json(201, loan);
}

// The member's own loan of that id, or nullopt.
std::optional<Json> memberLoan(Sandbox& sandbox, const Json& member, const std::string& loanId) {
    const Json loans = document(sandbox, "digital_loans").value("loans", Json::object());
    const auto found = loans.find(loanId);
    if (found == loans.end() || found->value("memberId", Json()) != member.value("id", Json()))
        return std::nullopt;
    return *found;
}

Response grant(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    const auto loan = memberLoan(sandbox, *member, request.pathParams.at("id"));
    if (!loan)
        return message(404, "Digital loan not found.");
    const auto body = jsonBody(request);
    const std::string purpose = body ? text(body->value("purpose", Json())) : "";
    if (purpose != "stream" && purpose != "download")
        return message(422, "The purpose must be stream or download.");
    if (purpose == "download" && !loan->value("actions", Json::object()).value("canDownload", false))
        return message(403, "This title cannot be downloaded.");
    const std::string token = randomToken();
    const std::string format = lower(text(loan->value("format", Json())));
    const bool audio = lower(text(loan->value("type", Json()))).find("audio") != std::string::npos;
    const std::string file = format == "pdf" ? "sample.pdf" : audio ? "sample-audio.wav" : "sample.epub";
    sandbox.updateData("digital_loans", [&](Json& data) { data["tokens"][token] = file; });
    const std::string path = "/digital/access/" + token;
    Json reply{{"purpose", purpose}, {"expiresAt", utcIn(std::chrono::hours(1))}};
    const std::string mode = text(switches(sandbox).value("grant", Json("accessPath")));
    if (mode == "accessUrl")
        reply["accessUrl"] = sandbox.baseUrl() + opacPrefix + path;
    else if (mode != "none")
        reply["accessPath"] = path;
    return Response::json(200, reply);
}

Response progress(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    const std::string loanId = request.pathParams.at("id");
    if (!memberLoan(sandbox, *member, loanId))
        return message(404, "Digital loan not found.");
    const auto body = jsonBody(request);
    const Json value = body ? body->value("progress", Json()) : Json();
    if (!value.is_number() || value.get<double>() < 0 || value.get<double>() > 100)
        return message(422, "The progress must be a number from 0 to 100.");
    sandbox.updateData("digital_loans", [&](Json& data) {
        data["loans"][loanId]["progress"] = value;
        data["loans"][loanId]["position"] = body->value("position", Json());
    });
    return Response::json(200, Json{{"message", "Progress saved."}});
}

// The lent content: no bearer token, the access token in the path is the permission.
Response content(const RecordedRequest& request, Sandbox& sandbox) {
    const Json tokens = document(sandbox, "digital_loans").value("tokens", Json::object());
    const auto found = tokens.find(request.pathParams.at("token"));
    if (found == tokens.end())
        return message(404, "Not found.");
    const std::string file = text(*found);
    // The samples of the data folder, else those the build writes (tests/support).
    std::ifstream in(sandbox.dataDirectory() / "digital" / file, std::ios::binary);
    if (!in)
        in = std::ifstream(std::filesystem::path(OPAC_SANDBOX_SAMPLES_DIR) / file, std::ios::binary);
    if (!in)
        return message(404, "Not found.");
    // Served whole with its length, so that a player may ask for ranges (answered with 206).
    Response response;
    response.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const std::string extension = std::filesystem::path(file).extension().string();
    response.contentType = extension == ".pdf"   ? "application/pdf"
                           : extension == ".wav" ? "audio/wav"
                                                 : "application/epub+zip";
    return response;
}

} // namespace

void registerDigitalRoutes(Sandbox& sandbox) {
    const std::string base = opacPrefix;
    sandbox.route(
        "POST", base + "/digital/resources/:id/open",
        [](const RecordedRequest& request, Sandbox& sandbox) { return startLoan(request, sandbox, true); });
    sandbox.route(
        "POST", base + "/digital/resources/:id/borrow",
        [](const RecordedRequest& request, Sandbox& sandbox) { return startLoan(request, sandbox, false); });
    sandbox.route("POST", base + "/digital/loans/:id/grant", grant);
    sandbox.route("PUT", base + "/digital/loans/:id/progress", progress);
    sandbox.route("GET", base + "/digital/access/:token", content);
}

} // namespace opac::sandbox
