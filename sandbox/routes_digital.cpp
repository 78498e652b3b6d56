// Digital lending: the digital collection (data/digital.json), the member's digital shelf of
// active and past loans, opening or borrowing a resource (a loan), returning a loan early, clearing
// a past loan from the shelf, the access grant of a loan, progress reports, and the lent content
// itself under a one-time-looking token. Loans and tokens live in the document "digital_loans"
// (seeded from data/digital_loans.json: Ayesha's shelf, among it the sample audio loan and its fixed
// token; a seeded loan with `expiresInSeconds` expires that long after the sandbox starts). An
// active loan whose expiry has passed is reported as expired. A resource with `contentBytes` lends a
// generated WAV of that size, made piece by piece as it is sent. The document "digital_switches"
// changes what a grant or a loan reply holds, for tests:
//   grant: "accessPath" (default), "accessUrl" (an absolute address instead) or "none" (neither);
//   loanWithoutId: true drops the loan's `id` from the open and borrow replies.
#include "routes.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>

namespace opac::sandbox {

namespace {

using namespace routes;

std::optional<Json> collectionResource(Sandbox& sandbox, const std::string& resourceId) {
    for (const Json& resource : sandbox.data("digital").value("data", Json::array())) {
        if (!resourceId.empty() && text(resource.value("id", Json())) == resourceId)
            return resource;
    }
    return std::nullopt;
}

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

std::string utcIn(std::chrono::seconds ahead) {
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
    const std::string resourceId = request.pathParams.at("id");
    // The collection's own entry, else the digital side of a catalogue title.
    Json resource;
    if (const auto listed = collectionResource(sandbox, resourceId)) {
        resource = *listed;
    } else if (const auto title = titleForResource(sandbox, resourceId)) {
        const Json access = title->value("digitalAccess", Json::object());
        const std::string format = text(access.value("format", Json()));
        resource = {{"id", resourceId},
                    {"catalogId", title->value("id", Json())},
                    {"title", title->value("title", Json())},
                    {"coverUrl", title->value("coverUrl", Json())},
                    {"format", access.value("format", Json())},
                    {"type", format == "mp3" ? "audiobook" : "ebook"},
                    {"accessPolicy", access.value("accessPolicy", Json())},
                    {"canStream", access.value("streamAllowed", true)},
                    {"offlineCacheAllowed", false},
                    {"downloadAllowed", access.value("downloadAllowed", false)}};
    } else {
        return message(404, "Digital resource not found.");
    }
    const bool openToMembers = text(resource.value("accessPolicy", Json())) == "open_to_members";
    if (open && !openToMembers)
        return message(422, "This title must be borrowed.");
    const int loanDays = std::max(1, resource.value("loanDays", 14));
    Json loan;
    sandbox.updateData("digital_loans", [&](Json& data) {
        if (!data.is_object())
            data = Json::object();
        const long number = data.value("nextId", 1L);
        data["nextId"] = number + 1;
        loan = {{"id", "dl-" + std::to_string(number)},
                {"memberId", member->value("id", Json())},
                {"digitalResourceId", resourceId},
                {"catalogId", resource.value("catalogId", Json())},
                {"title", resource.value("title", Json())},
                {"format", resource.value("format", Json())},
                {"type", resource.value("type", Json("ebook"))},
                {"status", "active"},
                {"expiresAt", utcIn(std::chrono::hours(24 * loanDays))},
                {"borrowedAt", utcIn(std::chrono::seconds(0))},
                {"coverUrl", resource.value("coverUrl", Json())},
                {"progress", 0},
                {"position", "0"},
                {"actions",
                 {{"canRead", resource.value("canStream", false) == Json(true)},
                  {"canDownload", resource.value("downloadAllowed", false) == Json(true)},
                  {"canReturn", true},
                  {"canCache", resource.value("offlineCacheAllowed", false) == Json(true)}}}};
        if (resource.contains("contentBytes"))
            loan["contentBytes"] = resource["contentBytes"];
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

void expireOverdueLoans(Sandbox& sandbox);

Response grant(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    expireOverdueLoans(sandbox);
    const auto loan = memberLoan(sandbox, *member, request.pathParams.at("id"));
    if (!loan)
        return message(404, "Digital loan not found.");
    if (loan->value("status", Json()) != Json("active"))
        return message(403, "This digital loan has ended.");
    const auto body = jsonBody(request);
    const std::string purpose = body ? text(body->value("purpose", Json())) : "";
    if (purpose != "stream" && purpose != "download")
        return message(422, "The purpose must be stream or download.");
    if (purpose == "download" && !loan->value("actions", Json::object()).value("canDownload", false))
        return message(403, "This title cannot be downloaded.");
    const std::string token = randomToken();
    const std::string format = lower(text(loan->value("format", Json())));
    const bool audio = lower(text(loan->value("type", Json()))).find("audio") != std::string::npos;
    std::string file = format == "pdf" ? "sample.pdf" : audio ? "sample-audio.wav" : "sample.epub";
    if (const long bytes = loan->value("contentBytes", 0L); bytes > 0)
        file = "generated:" + std::to_string(bytes);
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

// A WAV of `bytes` bytes (16-bit mono at 22.05 kHz: a low hum under silence), made piece by piece as
// it is sent, so that a large loan takes neither memory nor disk here.
Response generatedRecording(size_t bytes) {
    bytes = std::max<size_t>(bytes, 44);
    std::string header = "RIFF";
    const auto put32 = [&header](uint32_t value) {
        for (int i = 0; i < 4; ++i)
            header.push_back(char((value >> (8 * i)) & 0xff));
    };
    const auto put16 = [&header](uint16_t value) {
        header.push_back(char(value & 0xff));
        header.push_back(char(value >> 8));
    };
    put32(uint32_t(bytes - 8));
    header += "WAVEfmt ";
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(22050);
    put32(22050 * 2);
    put16(2);
    put16(16);
    header += "data";
    put32(uint32_t(bytes - 44));
    Response response;
    response.contentType = "audio/wav";
    Stream stream;
    stream.chunkSize = 256 * 1024;
    stream.generatedSize = bytes;
    stream.generate = [header](size_t offset, char* out, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            const size_t at = offset + i;
            if (at < header.size()) {
                out[i] = header[at];
            } else {
                // A square wave of 55 Hz at a small amplitude, sample by sample.
                const size_t sample = (at - header.size()) / 2;
                const int16_t value = (sample / 200) % 2 ? 300 : -300;
                out[i] = char((at - header.size()) % 2 ? (value >> 8) & 0xff : value & 0xff);
            }
        }
    };
    response.stream = std::move(stream);
    return response;
}

// The lent content: no bearer token, the access token in the path is the permission.
Response content(const RecordedRequest& request, Sandbox& sandbox) {
    const Json tokens = document(sandbox, "digital_loans").value("tokens", Json::object());
    const auto found = tokens.find(request.pathParams.at("token"));
    if (found == tokens.end())
        return message(404, "Not found.");
    const std::string file = text(*found);
    if (file.rfind("generated:", 0) == 0)
        return generatedRecording(std::stoul(file.substr(10)));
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

Response resources(const RecordedRequest& request, Sandbox& sandbox) {
    if (!signedInMember(request, sandbox))
        return unauthenticated();
    return Response::json(200, Json{{"data", sandbox.data("digital").value("data", Json::array())}});
}

// Active loans past their expiry are expired from now on, as the backend's own sweep would do.
void expireOverdueLoans(Sandbox& sandbox) {
    const std::string now = utcIn(std::chrono::seconds(0));
    sandbox.updateData("digital_loans", [&](Json& data) {
        if (!data.is_object() || !data.contains("loans"))
            return;
        for (auto& [id, loan] : data["loans"].items()) {
            const std::string expiresAt = text(loan.value("expiresAt", Json()));
            if (loan.value("status", Json()) == Json("active") && !expiresAt.empty() && expiresAt <= now)
                loan["status"] = "expired";
        }
    });
}

// One page of the member's shelf: status "active" or "history" (everything else that is still on the
// shelf), newest loan first.
Response shelfLoans(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    const std::string status = request.queryValue("status").value_or("");
    if (status != "active" && status != "history")
        return message(422, "The status must be active or history.");
    expireOverdueLoans(sandbox);
    std::vector<Json> mine;
    const Json loans = document(sandbox, "digital_loans").value("loans", Json::object());
    for (const auto& [id, loan] : loans.items()) {
        if (loan.value("memberId", Json()) != member->value("id", Json()) || !loan.value("onShelf", true))
            continue;
        if ((loan.value("status", Json()) == Json("active")) == (status == "active"))
            mine.push_back(loan);
    }
    std::stable_sort(mine.begin(), mine.end(), [](const Json& a, const Json& b) {
        return text(a.value("borrowedAt", Json())) > text(b.value("borrowedAt", Json()));
    });
    const PageWindow window = pageWindow(request, static_cast<long>(mine.size()));
    Json items = Json::array();
    for (long i = window.begin; i < window.end; ++i) {
        Json loan = mine[static_cast<size_t>(i)];
        loan.erase("onShelf");
        loan.erase("contentBytes");
        items.push_back(std::move(loan));
    }
    return Response::json(200, Json{{"items", std::move(items)},
                                    {"pagination",
                                     {{"page", window.page},
                                      {"perPage", window.perPage},
                                      {"total", window.total},
                                      {"lastPage", window.lastPage}}}});
}

// Returning early ends an active loan; clearing takes a past one off the shelf.
Response endLoan(const RecordedRequest& request, Sandbox& sandbox, bool clear) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    const std::string loanId = request.pathParams.at("id");
    expireOverdueLoans(sandbox);
    const auto loan = memberLoan(sandbox, *member, loanId);
    if (!loan || !loan->value("onShelf", true))
        return message(404, "Digital loan not found.");
    const bool active = loan->value("status", Json()) == Json("active");
    if (clear && active)
        return message(422, "Return the loan before clearing it from your shelf.");
    if (!clear && !active)
        return message(422, "This loan has already ended.");
    sandbox.updateData("digital_loans", [&](Json& data) {
        Json& stored = data["loans"][loanId];
        if (clear) {
            stored["onShelf"] = false;
        } else {
            stored["status"] = "returned";
            stored["returnedAt"] = utcIn(std::chrono::seconds(0));
        }
    });
    return Response::json(200, Json{{"message", clear ? "Removed from your shelf." : "Loan returned."}});
}

// Seeded loans with `expiresInSeconds` expire that long after the start.
void startSeededExpiries(Sandbox& sandbox) {
    sandbox.updateData("digital_loans", [](Json& data) {
        if (!data.is_object() || !data.contains("loans"))
            return;
        for (auto& [id, loan] : data["loans"].items()) {
            if (loan.contains("expiresInSeconds")) {
                loan["expiresAt"] = utcIn(std::chrono::seconds(loan.value("expiresInSeconds", 0L)));
                loan.erase("expiresInSeconds");
            }
        }
    });
}

} // namespace

void registerDigitalRoutes(Sandbox& sandbox) {
    startSeededExpiries(sandbox);
    const std::string base = opacPrefix;
    sandbox.route(
        "POST", base + "/digital/resources/:id/open",
        [](const RecordedRequest& request, Sandbox& sandbox) { return startLoan(request, sandbox, true); });
    sandbox.route(
        "POST", base + "/digital/resources/:id/borrow",
        [](const RecordedRequest& request, Sandbox& sandbox) { return startLoan(request, sandbox, false); });
    sandbox.route("GET", base + "/digital/resources", resources);
    sandbox.route("GET", base + "/digital/loans", shelfLoans);
    sandbox.route(
        "DELETE", base + "/digital/loans/:id",
        [](const RecordedRequest& request, Sandbox& sandbox) { return endLoan(request, sandbox, false); });
    sandbox.route(
        "DELETE", base + "/digital/loans/:id/shelf",
        [](const RecordedRequest& request, Sandbox& sandbox) { return endLoan(request, sandbox, true); });
    sandbox.route("POST", base + "/digital/loans/:id/grant", grant);
    sandbox.route("PUT", base + "/digital/loans/:id/progress", progress);
    sandbox.route("GET", base + "/digital/access/:token", content);
}

} // namespace opac::sandbox
