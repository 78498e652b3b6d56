// The member's records: loans with renewal, holds with pause, resume and cancellation, the loan
// history, the transactions, and the change of password. Records live in account_records.json by
// member id; the account summary is built from the same records.
#include "routes.h"

#include <algorithm>
#include <ctime>

namespace opac::sandbox {

namespace {

using namespace routes;

// Added to the loan's current due date, not to the day of the renewal.
constexpr int kRenewalDays = 14;
// The renewal that reaches this count still succeeds, but switches off the next one.
constexpr int kMaxRenewals = 2;

// Returns a copy, so edits to it do not reach the data set; changeRecords is the way to write. A
// missing or malformed entry reads as an empty object, which lets the handlers fall back to their
// default values.
Json recordsOf(Sandbox& sandbox, const std::string& memberId) {
    Json records = sandbox.data("account_records").value(memberId, Json::object());
    return records.is_object() ? records : Json::object();
}

// Runs `change` on the member's records under the sandbox's lock.
void changeRecords(Sandbox& sandbox, const std::string& memberId, const std::function<void(Json&)>& change) {
    sandbox.updateData("account_records", [&](Json& data) {
        if (!data.is_object())
            data = Json::object();
        // A member without records gets an entry here, so `change` can count on an object. The
        // reference points into the stored data and must not be kept after the callback.
        Json& records = data[memberId];
        if (!records.is_object())
            records = Json::object();
        change(records);
    });
}

// Credits subtract; any other direction, a missing one included, adds. A balance in the member's
// favour is reported as 0: a charge of 500 and a credit of 700 give 0, not -200.
long long outstandingMinor(const Json& transactions) {
    long long sum = 0;
    for (const Json& t : transactions) {
        const long long amount = t.value("amountMinor", 0LL);
        sum += t.value("direction", std::string()) == "credit" ? -amount : amount;
    }
    return std::max(0LL, sum);
}

// "2026-12-20T17:00:00Z" plus `days`, in the same form; a value that does not parse starts today.
std::string addDays(const std::string& moment, int days) {
    std::tm tm{};
    // The first 19 characters hold the date and time without the zone suffix. 2026-12-20T17:00:00Z
    // plus 14 days becomes 2027-01-03T17:00:00Z.
    if (moment.size() < 10 || !strptime(moment.substr(0, 19).c_str(), "%Y-%m-%dT%H:%M:%S", &tm)) {
        // A bare date such as 2026-12-20 fails above for want of the time, parses here and counts
        // as midnight UTC.
        if (moment.size() < 10 || !strptime(moment.substr(0, 10).c_str(), "%Y-%m-%d", &tm)) {
            const std::time_t now = std::time(nullptr);
            gmtime_r(&now, &tm);
        }
    }
    // timegm reads the fields as UTC, so a day is always 86400 seconds and no local clock change
    // shifts the time of day.
    std::time_t time = timegm(&tm) + static_cast<std::time_t>(days) * 86400;
    gmtime_r(&time, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buffer;
}

// Declares `member` in the handler and leaves it with the refusal when nobody is signed in. It
// needs `request` and `sandbox` in scope, and it expands to several statements, so it cannot be
// the sole body of an unbraced `if`.
#define OPAC_SIGNED_IN(member)                                                                               \
    const auto member = signedInMember(request, sandbox);                                                    \
    if (!member)                                                                                             \
    return unauthenticated()

Response account(const RecordedRequest& request, Sandbox& sandbox) {
    OPAC_SIGNED_IN(member);
    // accountSummary leaves any "{baseUrl}" in the records as it is, so the replacement has to
    // happen here.
    Json reply = accountSummary(*member, sandbox);
    return Response::json(200, withBaseUrl(std::move(reply), sandbox));
}

Response loans(const RecordedRequest& request, Sandbox& sandbox) {
    OPAC_SIGNED_IN(member);
    const Json records = recordsOf(sandbox, memberKey(*member));
    return Response::json(200, withBaseUrl(Json{{"items", records.value("loans", Json::array())}}, sandbox));
}

Response holds(const RecordedRequest& request, Sandbox& sandbox) {
    OPAC_SIGNED_IN(member);
    const Json records = recordsOf(sandbox, memberKey(*member));
    // Active and closed holds are two separate lists; cancelHold moves an entry from the first to
    // the second.
    return Response::json(200, withBaseUrl(Json{{"items", records.value("holds", Json::array())},
                                                {"history", records.value("holdHistory", Json::array())}},
                                           sandbox));
}

// `status` all, returned or current; `from` and `to` (YYYY-MM-DD) bound the issue day; `page` and
// `perPage` page the newest-first list.
Response loanHistory(const RecordedRequest& request, Sandbox& sandbox) {
    OPAC_SIGNED_IN(member);
    const Json records = recordsOf(sandbox, memberKey(*member));
    // Any value other than returned or current lists everything.
    const std::string status = lower(request.queryValue("status").value_or("all"));
    const std::string from = request.queryValue("from").value_or("");
    const std::string to = request.queryValue("to").value_or("");
    Json listed = Json::array();
    for (const Json& loan : records.value("loanHistory", Json::array())) {
        // A missing return date and an explicit null both mean that the loan is still out.
        const bool returned = !loan.value("returnDate", Json()).is_null();
        if ((status == "returned" && !returned) || (status == "current" && returned))
            continue;
        // Days written year first compare as text in date order, and both bounds are inclusive. A
        // loan without an issue day yields an empty text: it drops out once `from` is given, but
        // passes `to` alone.
        const std::string day = text(loan.value("issueDate", Json())).substr(0, 10);
        if ((!from.empty() && day < from) || (!to.empty() && day > to))
            continue;
        listed.push_back(loan);
    }
    // Paging follows the filter, so the total and last page count matching loans only. The items
    // keep the order of the stored list; nothing is sorted here.
    const PageWindow window = pageWindow(request, static_cast<long>(listed.size()), "perPage");
    Json items = Json::array();
    for (long i = window.begin; i < window.end; ++i)
        items.push_back(listed[static_cast<size_t>(i)]);
    return Response::json(200, withBaseUrl(Json{{"items", std::move(items)},
                                                {"pagination",
                                                 {{"currentPage", window.page},
                                                  {"lastPage", window.lastPage},
                                                  {"perPage", window.perPage},
                                                  {"total", window.total}}}},
                                           sandbox));
}

Response transactions(const RecordedRequest& request, Sandbox& sandbox) {
    OPAC_SIGNED_IN(member);
    const Json records = recordsOf(sandbox, memberKey(*member));
    const Json list = records.value("transactions", Json::array());
    // The outstanding sum is worked out from the listed transactions on each request, so the two
    // cannot disagree.
    return Response::json(200, Json{{"transactions", list},
                                    {"outstandingMinor", outstandingMinor(list)},
                                    {"currencyCode", records.value("currencyCode", Json())}});
}

// Returns the first match as a pointer into the list itself: writing through it edits the stored
// record, and inserting into or erasing from the list invalidates it. Ids are compared as text, so
// a numeric 12 matches "12" from the path. A list that does not exist yet is null and simply has
// no match.
Json* findById(Json& list, const std::string& id) {
    if (!list.is_array())
        return nullptr;
    for (Json& item : list) {
        if (text(item.value("id", Json())) == id)
            return &item;
    }
    return nullptr;
}

Response renew(const RecordedRequest& request, Sandbox& sandbox) {
    OPAC_SIGNED_IN(member);
    const std::string id = request.pathParams.at("id");
    // Each path through the callback sets the reply, so the dereference at the end only needs the
    // callback to have run before changeRecords returns. The other changing handlers follow the
    // same pattern.
    std::optional<Response> reply;
    changeRecords(sandbox, memberKey(*member), [&](Json& records) {
        Json* loan = findById(records["loans"], id);
        if (!loan) {
            reply = message(404, "Loan not found.");
            return;
        }
        // Tested in the same locked step as the change, so two simultaneous requests cannot both
        // use the last renewal. A missing flag counts as a refusal.
        if ((*loan)["actions"].value("canRenew", Json()) != Json(true)) {
            reply =
                message(422, text(loan->value("renewalBlockedReason", Json("This item cannot be renewed."))));
            return;
        }
        // Counts from the old due date, so renewing early loses no days; a due date that cannot be
        // read counts from now.
        const std::string due = addDays(text(loan->value("dueDate", Json())), kRenewalDays);
        const int renewals = loan->value("renewals", 0) + 1;
        (*loan)["dueDate"] = due;
        (*loan)["renewals"] = renewals;
        // With a limit of 2, a loan at one renewal goes to two and succeeds here; the next attempt
        // is answered 422 with the reason stored below.
        if (renewals >= kMaxRenewals) {
            (*loan)["actions"]["canRenew"] = false;
            (*loan)["renewalBlockedReason"] = "The renewal limit for this item has been reached.";
        }
        reply = Response::json(
            200,
            Json{{"message", "Loan renewed."}, {"newDueAt", due}, {"renewalDurationDays", kRenewalDays}});
    });
    return *reply;
}

// Pause and resume switch a queued hold and a paused one; each needs its flag.
Response pauseOrResume(const RecordedRequest& request, Sandbox& sandbox, bool pause) {
    OPAC_SIGNED_IN(member);
    const std::string id = request.pathParams.at("id");
    std::optional<Response> reply;
    changeRecords(sandbox, memberKey(*member), [&](Json& records) {
        Json* hold = findById(records["holds"], id);
        if (!hold) {
            reply = message(404, "Hold not found.");
            return;
        }
        // A reference into the stored hold, so the flags set below change the record itself.
        Json& actions = (*hold)["actions"];
        if (!actions.is_object())
            actions = Json::object();
        if (actions.value(pause ? "canPause" : "canResume", Json()) != Json(true)) {
            reply = message(422, pause ? "This hold cannot be paused." : "This hold is not paused.");
            return;
        }
        (*hold)["status"] = pause ? "paused" : "queued";
        // The flags always end up opposite, so repeating the same call is refused with 422 until
        // the other one has been made.
        actions["canPause"] = !pause;
        actions["canResume"] = pause;
        reply = message(200, pause ? "Your hold is paused." : "Your hold is active again.");
    });
    return *reply;
}

Response cancelHold(const RecordedRequest& request, Sandbox& sandbox) {
    OPAC_SIGNED_IN(member);
    const std::string id = request.pathParams.at("id");
    std::optional<Response> reply;
    changeRecords(sandbox, memberKey(*member), [&](Json& records) {
        Json& active = records["holds"];
        Json* hold = findById(active, id);
        if (!hold) {
            reply = message(404, "Hold not found.");
            return;
        }
        if ((*hold)["actions"].value("canCancel", Json()) != Json(true)) {
            reply = message(422, "This hold cannot be cancelled.");
            return;
        }
        // A copy, because the erase below invalidates `hold`.
        Json closed = *hold;
        closed["status"] = "cancelled";
        closed["closedAt"] = nowUtc();
        closed["reason"] = "Cancelled by member";
        // Replaces the whole set of flags, so a closed hold can no longer be paused, resumed or
        // cancelled.
        closed["actions"] = Json{{"canDelete", true}};
        // The array's elements are contiguous, so the distance from the first one is the index;
        // the list cannot be empty once a hold was found.
        active.erase(static_cast<size_t>(hold - &active[0]));
        Json& history = records["holdHistory"];
        if (!history.is_array())
            history = Json::array();
        // The latest closed hold goes to the front.
        history.insert(history.begin(), std::move(closed));
        reply = message(200, "Your hold was cancelled.");
    });
    return *reply;
}

Response deleteCancelledHold(const RecordedRequest& request, Sandbox& sandbox) {
    OPAC_SIGNED_IN(member);
    const std::string id = request.pathParams.at("id");
    std::optional<Response> reply;
    changeRecords(sandbox, memberKey(*member), [&](Json& records) {
        Json& history = records["holdHistory"];
        Json* hold = findById(history, id);
        // The status decides, not the canDelete flag; a hold closed in another way gets the same
        // 404 as an unknown id.
        if (!hold || lower(text(hold->value("status", Json()))) != "cancelled") {
            reply = message(404, "Cancelled hold not found.");
            return;
        }
        history.erase(static_cast<size_t>(hold - &history[0]));
        reply = message(200, "The cancelled hold was deleted.");
    });
    return *reply;
}

// Checks the current password against the stored digest; stores the new one's digest.
Response changePassword(const RecordedRequest& request, Sandbox& sandbox) {
    OPAC_SIGNED_IN(member);
    const auto body = jsonBody(request);
    if (!body)
        return message(422, "The request is not valid.");
    const std::string current = text(body->value("current_password", Json()));
    const std::string password = text(body->value("password", Json()));
    const std::string confirmation = text(body->value("password_confirmation", Json()));
    // Checked before the rules for the new password, so those are reported only to someone who
    // knows the current one.
    if (!passwordMatches(*member, current))
        return message(422, "The current password is incorrect.");
    if (password.size() < 8)
        return message(422, "The new password must be at least 8 characters.");
    if (password != confirmation)
        return message(422, "The password confirmation does not match.");
    const std::string id = memberKey(*member);
    // `member` is a copy made at sign-in, so the entry is looked up again by id and the new digest
    // written into the data set itself.
    sandbox.updateData("members", [&](Json& data) {
        for (Json& item : data["items"]) {
            if (text(item.value("id", Json())) == id)
                item["passwordSha256"] = sha256Hex(password);
        }
    });
    return message(200, "Your password was changed.");
}

#undef OPAC_SIGNED_IN

} // namespace

// The handlers read the path parameter with at("id"), which throws when it is absent, so a pattern
// that leads to one of them must name it `:id`.
void registerAccountRoutes(Sandbox& sandbox) {
    const std::string base = opacPrefix;
    sandbox.route("GET", base + "/account", account);
    sandbox.route("GET", base + "/loans", loans);
    sandbox.route("GET", base + "/holds", holds);
    sandbox.route("GET", base + "/loan-history", loanHistory);
    sandbox.route("GET", base + "/transactions", transactions);
    sandbox.route("POST", base + "/loans/:id/renew", renew);
    // The lambda fixes the `pause` argument, which the route's two-parameter handler has no place
    // for.
    sandbox.route("PUT", base + "/holds/:id/pause",
                  [](const RecordedRequest& r, Sandbox& s) { return pauseOrResume(r, s, true); });
    sandbox.route("PUT", base + "/holds/:id/resume",
                  [](const RecordedRequest& r, Sandbox& s) { return pauseOrResume(r, s, false); });
    sandbox.route("DELETE", base + "/holds/:id", cancelHold);
    // Works on the closed holds, unlike the route above, so a hold has to be cancelled before it
    // can be deleted here.
    sandbox.route("DELETE", base + "/holds/:id/history", deleteCancelledHold);
    sandbox.route("POST", base + "/account/password", changePassword);
}

// Starts from the member's `account` object and overwrites its lists and fines with the current
// records, so a renewal or cancellation shows in the next summary.
Json routes::accountSummary(const Json& member, Sandbox& sandbox) {
    Json reply = member.value("account", Json::object());
    const Json records = recordsOf(sandbox, memberKey(member));
    const Json transactions = records.value("transactions", Json::array());
    reply["loans"] = records.value("loans", Json::array());
    reply["holds"] = records.value("holds", Json::array());
    reply["loanHistory"] = records.value("loanHistory", Json::array());
    reply["fines"] = Json{{"outstandingMinor", outstandingMinor(transactions)},
                          {"currencyCode", records.value("currencyCode", Json())},
                          {"transactions", transactions}};
    return reply;
}

} // namespace opac::sandbox
