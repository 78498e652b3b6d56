// The catalogue: home sections, search and title details.
#include "routes.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

namespace opac::sandbox {

namespace {

using namespace routes;

// Ids are compared as text because the id from the request path is a string. The handlers that
// record a view, hold or rating call this first, so no activity is stored for an unknown id.
bool titleExists(const Sandbox& sandbox, const std::string& id) {
    const Json titles = sandbox.data("titles").value("items", Json::array());
    return std::any_of(titles.begin(), titles.end(),
                       [&id](const Json& title) { return text(title.value("id", Json())) == id; });
}

// A non-empty digitalResourceId alone makes a title digital, whatever copies it lists. Such a
// title counts as available without a copy and cannot be put on hold.
bool isDigital(const Json& title) {
    return !text(title.value("digitalResourceId", Json())).empty();
}

// Titles held by the library (digital titles belong to every library); all titles without one.
Json titlesFor(const Sandbox& sandbox, const std::string& library) {
    Json result = Json::array();
    for (const Json& title : sandbox.data("titles").value("items", Json::array())) {
        // One copy at the library is enough, whatever its status. The catalogue order is kept,
        // which the unsorted lists further down rely on.
        bool held = library.empty() || isDigital(title);
        for (const Json& copy : title.value("copies", Json::array()))
            held = held || text(copy.value("libraryId", Json())) == library;
        if (held)
            result.push_back(title);
    }
    return result;
}

// Copies of the library, or all copies without one.
Json copiesFor(const Json& title, const std::string& library) {
    Json result = Json::array();
    for (const Json& copy : title.value("copies", Json::array())) {
        if (library.empty() || text(copy.value("libraryId", Json())) == library)
            result.push_back(copy);
    }
    return result;
}

Json availability(const Json& title, const std::string& library, bool detail) {
    // Digital titles are settled before the copies are looked at: the status is digital_available
    // and the copy count is 0.
    if (isDigital(title)) {
        Json status{{"status", "digital_available"}, {"library", nullptr}};
        if (detail)
            status["availableCopies"] = 0;
        return status;
    }
    const Json copies = copiesFor(title, library);
    int available = 0;
    std::string availableAt;
    // Both flags mean "every copy is so". They start false for an empty list, which would
    // otherwise satisfy the condition without a single copy. An available copy takes precedence
    // over both. Two reference_only copies give reference_only, but one reference_only and one
    // in_transit clear both flags and give checked_out.
    bool referenceOnly = !copies.empty();
    bool inTransit = !copies.empty();
    for (const Json& copy : copies) {
        const std::string status = text(copy.value("status", Json()));
        referenceOnly = referenceOnly && status == "reference_only";
        inTransit = inTransit && status == "in_transit";
        if (status == "available") {
            ++available;
            // The first available copy names the library; later ones only add to the count.
            if (availableAt.empty())
                availableAt = text(copy.value("libraryName", Json()));
        }
    }
    // "in_transit" is a code the client has no text for: it shows the code itself.
    std::string status = available > 0   ? "available"
                         : referenceOnly ? "reference_only"
                         : inTransit     ? "in_transit"
                                         : "checked_out";
    // With no copies the choice above falls through to checked_out, so it is replaced here.
    if (copies.empty())
        status = "currently_unavailable";
    // When nothing is available, the first copy's library is named instead, and null is used when
    // there are no copies.
    Json libraryName = availableAt.empty()
                           ? (copies.empty() ? Json() : copies[0].value("libraryName", Json()))
                           : Json(availableAt);
    Json result{{"status", status}, {"library", libraryName}};
    // The lists leave the count out; the detail page asks for it.
    if (detail)
        result["availableCopies"] = available;
    return result;
}

// One title as the lists show it.
Json listItem(const Json& title, const std::string& library, bool withDigitalFlag = false) {
    // Missing fields get a fixed shape: null for plain values, an empty list for the authors and
    // an empty object for the rating. The availability is worked out for the given library, so the
    // same title can differ between libraries.
    Json item{{"id", title.value("id", Json())},
              {"title", title.value("title", Json())},
              {"authors", title.value("authors", Json::array())},
              {"coverUrl", title.value("coverUrl", Json())},
              {"rating", title.value("rating", Json::object())},
              {"availability", availability(title, library, false)}};
    if (withDigitalFlag)
        item["hasDigitalResource"] = isDigital(title);
    return item;
}

Json listOf(const Json& titles, const std::string& library, size_t limit, bool withDigitalFlag = false) {
    Json items = Json::array();
    for (const Json& title : titles) {
        // The test comes before the append, so the list holds at most `limit` items and the
        // remaining titles are not converted.
        if (items.size() == limit)
            break;
        items.push_back(listItem(title, library, withDigitalFlag));
    }
    return items;
}

Response home(const RecordedRequest& request, Sandbox& sandbox) {
    const std::string library = requestLibrary(request);
    Json titles = titlesFor(sandbox, library);
    std::vector<Json> sorted(titles.begin(), titles.end());

    // Dates are compared as text, which puts the newest first as long as they are written year
    // first, such as 2024-05-01. Titles with equal dates keep their catalogue order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Json& a, const Json& b) {
        return text(a.value("addedAt", Json())) > text(b.value("addedAt", Json()));
    });
    // This copy has to be taken now, because the same vector is sorted again below.
    const Json newest(sorted);
    // The sort is stable and starts from the newest-first order, so equal loan counts are ranked
    // by date. Of two titles with 5 loans each, added on 2024-03-01 and 2024-01-01, the March one
    // comes first.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Json& a, const Json& b) {
        return a.value("loansLastYear", 0) > b.value("loansLastYear", 0);
    });
    const Json popular(sorted);
    // Picks and digital titles are gathered from the unsorted list and so appear in catalogue
    // order.
    Json picks = Json::array(), digital = Json::array();
    for (const Json& title : titles) {
        if (title.value("staffPick", false))
            picks.push_back(title);
        if (isDigital(title))
            digital.push_back(title);
    }
    // Comparing with true turns a missing or non-boolean setting into false; reading it with a
    // bool default would throw on a value of another type. The setting is reported to the client
    // but does not empty the digitalResources section.
    const bool digitalLibrary =
        sandbox.data("configuration").value("features", Json::object()).value("digitalLibrary", Json()) ==
        true;
    return Response::json(200, Json{{"sections",
                                     {{"newArrivals", listOf(newest, library, 12, true)},
                                      {"popular", listOf(popular, library, 10)},
                                      {"staffPicks", listOf(picks, library, 10)},
                                      {"digitalResources", listOf(digital, library, 10)}}},
                                    {"configuration", {{"features", {{"digitalLibrary", digitalLibrary}}}}}});
}

// What needs the member's attention: overdue loans, outstanding fines, and holds in the queue,
// from the same records as the account page.
Response attention(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    const Json account = accountSummary(*member, sandbox);
    // The items keep a fixed order: overdue loans, one entry for the fines, then the queued holds.
    // With nothing to report the reply is still a 200 with an empty list.
    Json items = Json::array();
    for (const Json& loan : account.value("loans", Json::array())) {
        // The due date is cut to its first 10 characters, so 2024-05-01T12:00:00Z is shown as
        // 2024-05-01.
        if (loan.value("overdue", false) == true)
            items.push_back({{"type", "overdue"},
                             {"title", text(loan.value("title", Json())) + " is overdue"},
                             {"body", "It was due on " + text(loan.value("dueDate", Json())).substr(0, 10) +
                                          ". Please return or renew it."}});
    }
    const Json fines = account.value("fines", Json::object());
    const long owed = fines.value("outstandingMinor", 0L);
    // The amount is in hundredths and is formatted with whole numbers, which avoids rounding. For
    // 1205 the parts are 12 and 5, and the added zero makes "12.05". A balance of zero or less
    // adds no item.
    if (owed > 0) {
        const std::string amount =
            std::to_string(owed / 100) + "." + (owed % 100 < 10 ? "0" : "") + std::to_string(owed % 100);
        items.push_back(
            {{"type", "outstanding_fine"},
             {"title", "Outstanding fines"},
             {"body", "You owe " + amount + " " + text(fines.value("currencyCode", Json())) + "."}});
    }
    for (const Json& hold : account.value("holds", Json::array())) {
        const std::string status = lower(text(hold.value("status", Json())));
        std::string body;
        // A hold in another state, or without a numeric position, leaves the body empty and is
        // skipped below.
        if (status == "queued" && hold.value("queuePosition", Json()).is_number())
            body = "You are number " + text(hold.value("queuePosition", Json())) + " in the queue.";
        if (!body.empty())
            items.push_back(
                {{"type", "hold_update"}, {"title", text(hold.value("title", Json()))}, {"body", body}});
    }
    return Response::json(200, Json{{"items", std::move(items)}});
}

// Recommended: titles not on loan that share a subject with what the member has borrowed; recently viewed:
// the member's own list of catalogue ids, newest first.
Response personalized(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    const std::string library = requestLibrary(request);
    const Json titles = titlesFor(sandbox, library);
    const Json account = accountSummary(*member, sandbox);
    // Subjects from the loans and the history; only what is on loan now is left out (the long
    // history covers most of the sample catalogue).
    std::set<std::string> borrowed, onLoan;
    // Current loans count towards the member's interests too, although those titles are themselves
    // left out of the recommendations.
    for (const char* list : {"loans", "loanHistory"}) {
        for (const Json& record : account.value(list, Json::array()))
            borrowed.insert(text(record.value("catalogId", Json())));
    }
    for (const Json& record : account.value("loans", Json::array()))
        onLoan.insert(text(record.value("catalogId", Json())));
    std::set<std::string> subjects;
    // Loan records are used for their catalogue id, and the subjects are looked up in the titles.
    // As these are limited to the chosen library, a borrowed title it does not hold adds no
    // subjects.
    for (const Json& title : titles) {
        if (borrowed.count(text(title.value("id", Json()))) > 0) {
            for (const Json& subject : title.value("subjects", Json::array()))
                subjects.insert(text(subject));
        }
    }
    Json recommended = Json::array();
    for (const Json& title : titles) {
        // The first 10 matches in catalogue order are taken. The number of shared subjects does
        // not affect the ranking.
        if (recommended.size() == 10)
            break;
        if (onLoan.count(text(title.value("id", Json()))) > 0)
            continue;
        // value() returns a new copy on each call, so the array is kept in a variable to let
        // begin() and end() belong to the same one.
        const Json own = title.value("subjects", Json::array());
        if (std::any_of(own.begin(), own.end(), [&](const Json& s) { return subjects.count(text(s)) > 0; }))
            recommended.push_back(listItem(title, library));
    }
    Json recent = Json::array();
    // The outer loop runs over the viewed ids to keep their order. An id that is not among this
    // library's titles is left out.
    for (const Json& id : member->value("recentlyViewed", Json::array())) {
        for (const Json& title : titles) {
            if (text(title.value("id", Json())) == text(id))
                recent.push_back(listItem(title, library));
        }
    }
    return Response::json(200,
                          Json{{"sections", {{"recommended", recommended}, {"recentlyViewed", recent}}}});
}

// The query must arrive in lower case, as search() prepares it. An empty query matches every
// title.
bool matchesQuery(const Json& title, const std::string& query) {
    if (query.empty())
        return true;
    // The line breaks between the parts stop a match from running across two fields: title "Red"
    // with subtitle "Sea" is not found by "red sea". The query is looked for as one piece and not
    // word by word, and an ISBN must be typed as it is stored.
    std::string haystack = text(title.value("title", Json())) + "\n" + text(title.value("subtitle", Json())) +
                           "\n" + text(title.value("publisher", Json())) + "\n" +
                           text(title.value("isbn13", Json()));
    for (const Json& author : title.value("authors", Json::array()))
        haystack += "\n" + text(author);
    for (const Json& subject : title.value("subjects", Json::array()))
        haystack += "\n" + text(subject);
    return lower(haystack).find(query) != std::string::npos;
}

bool matchesFilter(const Json& title, const RecordedRequest& request, const char* parameter,
                   const char* field) {
    // A missing or empty parameter and the value "all" switch the filter off. Otherwise the whole
    // value must be equal apart from letter case, so "book" does not match "audiobook".
    const auto wanted = request.queryValue(parameter);
    return !wanted || wanted->empty() || *wanted == "all" ||
           lower(text(title.value(field, Json()))) == lower(*wanted);
}

// The texts of a title that one advanced-search field looks in.
std::vector<std::string> fieldTexts(const Json& title, const std::string& parameter) {
    std::vector<std::string> texts;
    // A list adds one text per element, and an element that is an object contributes its name. A
    // plain value adds a single text.
    const auto add = [&texts, &title](const char* field) {
        const Json& value = title.value(field, Json());
        if (value.is_array()) {
            for (const Json& element : value)
                texts.push_back(element.is_object() ? text(element.value("name", Json())) : text(element));
        } else {
            texts.push_back(text(value));
        }
    };
    if (parameter == "title") {
        add("title");
        add("subtitle");
    } else if (parameter == "author") {
        add("authors");
        add("contributors");
    } else if (parameter == "subject") {
        add("subjects");
    } else if (parameter == "publisher") {
        add("publisher");
    } else if (parameter == "category") {
        add("categories");
    } else if (parameter == "genre") {
        // No separate genre field is read; a genre is looked for in both the categories and the
        // subjects.
        add("categories");
        add("subjects");
    } else if (parameter == "isbn") {
        add("isbn13");
        add("isbn10");
    } else if (parameter == "identifier") {
        // An identifier can be the catalogue id or the accession of one of the copies.
        texts.push_back(text(title.value("id", Json())));
        for (const Json& copy : title.value("copies", Json::array()))
            texts.push_back(text(copy.value("accession", Json())));
    }
    // An unknown parameter name gives an empty list, which matchesTextFields() treats as no match.
    // A new field therefore needs a branch here as well as an entry in the list there.
    return texts;
}

std::string withoutHyphensAndBlanks(std::string value) {
    value.erase(std::remove_if(value.begin(), value.end(), [](char c) { return c == '-' || c == ' '; }),
                value.end());
    return value;
}

// The eight text fields match a part of the title's texts, letter case ignored (an ISBN also
// without its hyphens).
bool matchesTextFields(const Json& title, const RecordedRequest& request) {
    // Every field that is filled in must match, while within one field a single matching text is
    // enough. Blank fields set no condition.
    for (const char* parameter :
         {"title", "author", "subject", "isbn", "publisher", "identifier", "category", "genre"}) {
        std::string wanted = lower(trim(request.queryValue(parameter).value_or("")));
        if (wanted.empty())
            continue;
        // Both sides lose their hyphens and blanks, so the input "978-0 12" becomes "978012" and
        // also finds an ISBN stored with hyphens in other places.
        const bool isbn = std::string(parameter) == "isbn";
        if (isbn)
            wanted = withoutHyphensAndBlanks(wanted);
        bool found = false;
        for (std::string candidate : fieldTexts(title, parameter)) {
            candidate = lower(candidate);
            if (isbn)
                candidate = withoutHyphensAndBlanks(candidate);
            found = found || candidate.find(wanted) != std::string::npos;
        }
        if (!found)
            return false;
    }
    return true;
}

// published_from and published_to (YYYY-MM-DD) bound the publication year.
bool matchesPublished(const Json& title, const RecordedRequest& request) {
    // A title without a year counts as year 0: a lower bound above 0 excludes it, while an upper
    // bound alone lets it through.
    const int year = title.value("publicationYear", 0);
    // Only the first four characters are used, so published_to=2019-01-01 still includes
    // everything from 2019. If they are not four digits the bound is ignored. The length test
    // protects begin() + 4, and the digit test keeps stoi from throwing.
    const auto yearOf = [&request](const char* parameter) -> std::optional<int> {
        const std::string value = trim(request.queryValue(parameter).value_or(""));
        if (value.size() < 4 ||
            !std::all_of(value.begin(), value.begin() + 4, [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        return std::stoi(value.substr(0, 4));
    };
    if (const auto from = yearOf("published_from"); from && year < *from)
        return false;
    if (const auto to = yearOf("published_to"); to && year > *to)
        return false;
    return true;
}

bool matchesAvailabilityAndDelivery(const Json& title, const RecordedRequest& request,
                                    const std::string& library) {
    // For "available" a digital title qualifies at once, and another needs an available copy at
    // the chosen library. Other values of this parameter do not filter.
    const std::string wanted = request.queryValue("availability").value_or("all");
    if (wanted == "available") {
        bool available = isDigital(title);
        for (const Json& copy : copiesFor(title, library))
            available = available || text(copy.value("status", Json())) == "available";
        if (!available)
            return false;
    }
    const std::string delivery = request.queryValue("delivery").value_or("all");
    if (delivery == "digital" && !isDigital(title))
        return false;
    if (delivery == "physical" && isDigital(title))
        return false;
    return true;
}

Response search(const RecordedRequest& request, Sandbox& sandbox) {
    const std::string library = requestLibrary(request);
    const std::string query = lower(trim(request.queryValue("q").value_or("")));
    std::vector<Json> found;
    // All conditions must hold together. The library narrows the titles first, and is passed on
    // again so that availability is judged by its copies alone.
    for (const Json& title : titlesFor(sandbox, library)) {
        if (matchesQuery(title, query) && matchesTextFields(title, request) &&
            matchesPublished(title, request) && matchesAvailabilityAndDelivery(title, request, library) &&
            matchesFilter(title, request, "material_type", "materialType") &&
            matchesFilter(title, request, "language", "language") &&
            matchesFilter(title, request, "format", "format"))
            found.push_back(title);
    }
    // "relevance" and unknown values leave the catalogue order as it is; no score is computed. For
    // year_desc, titles without a year count as 0 and come after the dated ones.
    const std::string sort = request.queryValue("sort").value_or("relevance");
    if (sort == "title") {
        std::stable_sort(found.begin(), found.end(), [](const Json& a, const Json& b) {
            return lower(text(a.value("title", Json()))) < lower(text(b.value("title", Json())));
        });
    } else if (sort == "newest") {
        std::stable_sort(found.begin(), found.end(), [](const Json& a, const Json& b) {
            return text(a.value("addedAt", Json())) > text(b.value("addedAt", Json()));
        });
    } else if (sort == "year_desc") {
        std::stable_sort(found.begin(), found.end(), [](const Json& a, const Json& b) {
            return a.value("publicationYear", 0) > b.value("publicationYear", 0);
        });
    }

    // The page is cut after filtering and sorting, so the total covers all matches. `begin` is
    // included and `end` is not, and only the titles on this page are turned into list items.
    const PageWindow window = pageWindow(request, static_cast<long>(found.size()));
    Json items = Json::array();
    for (long i = window.begin; i < window.end; ++i)
        items.push_back(listItem(found[static_cast<size_t>(i)], library));

    // The facets come from the whole catalogue and not from the matches, so the choices do not
    // shrink as filters are applied. insert().second is true the first time a value is seen, which
    // keeps each value once in order of appearance.
    std::set<std::string> seenTypes, seenLanguages, seenFormats;
    Json types = Json::array(), languages = Json::array(), formats = Json::array();
    for (const Json& title : sandbox.data("titles").value("items", Json::array())) {
        if (seenTypes.insert(text(title.value("materialType", Json()))).second)
            types.push_back(title.value("materialType", Json()));
        if (seenLanguages.insert(text(title.value("language", Json()))).second)
            languages.push_back(title.value("language", Json()));
        if (seenFormats.insert(text(title.value("format", Json()))).second)
            formats.push_back(title.value("format", Json()));
    }
    Json libraries = Json::array();
    for (const Json& entry : sandbox.data("libraries").value("items", Json::array()))
        libraries.push_back({{"value", entry.value("id", Json())}, {"label", entry.value("name", Json())}});

    return Response::json(200, Json{{"items", std::move(items)},
                                    {"pagination",
                                     {{"page", window.page},
                                      {"per_page", window.perPage},
                                      {"total", window.total},
                                      {"last_page", window.lastPage}}},
                                    {"facets",
                                     {{"materialTypes", types},
                                      {"languages", languages},
                                      {"formats", formats},
                                      {"libraries", libraries}}}});
}

Response detail(const RecordedRequest& request, Sandbox& sandbox) {
    const std::string id = request.pathParams.at("id");
    // The look-up covers every title, not just those at the chosen library. A physical title
    // without copies there still opens and is shown as currently_unavailable.
    const Json titles = sandbox.data("titles").value("items", Json::array());
    const auto found = std::find_if(titles.begin(), titles.end(), [&id](const Json& title) {
        return text(title.value("id", Json())) == id;
    });
    if (found == titles.end())
        return message(404, "Catalogue record not found.");
    const Json& title = *found;
    const std::string library = requestLibrary(request);
    const bool signedIn = signedInMember(request, sandbox).has_value();

    // The reply starts as a copy of the whole record, so a field added to the titles reaches the
    // client unless it is erased here.
    Json reply = title;
    for (const char* internal : {"addedAt", "loansLastYear", "staffPick"})
        reply.erase(internal);
    // The availability has to be set before the actions, because canHold reads its status back
    // from the reply. A title that is checked out can be held; one that is reference_only cannot.
    reply["availability"] = availability(title, library, true);
    reply["actions"] = {{"canHold", signedIn && !isDigital(title) &&
                                        reply["availability"].value("status", "") != "reference_only"},
                        {"canRate", signedIn}};
    // The key is set for everyone and stays null for visitors and for members who have not rated
    // this title.
    reply["rating"]["mine"] = nullptr;
    if (const auto member = signedInMember(request, sandbox)) {
        const Json activity = sandbox.data("catalog_activity");
        // The activity document may not be an object before anything has been recorded, and
        // value() would throw on it.
        const Json ratings =
            activity.is_object() ? activity.value("ratings", Json::object()) : Json::object();
        const Json mine = ratings.value(memberKey(*member), Json::object());
        // `mine` is const, and operator[] on a const object requires the key to exist, so
        // contains() must be asked first.
        if (mine.contains(id))
            reply["rating"]["mine"] = mine[id];
    }

    // Each library is listed, even with 0 available copies and whichever library the request
    // chose. For a digital title the list stays empty.
    Json pickup = Json::array();
    for (const Json& entry : sandbox.data("libraries").value("items", Json::array())) {
        int available = 0;
        for (const Json& copy : copiesFor(title, text(entry.value("id", Json()))))
            available += copy.value("status", "") == "available" ? 1 : 0;
        if (!isDigital(title))
            pickup.push_back({{"libraryName", entry.value("name", Json())}, {"availableCopies", available}});
    }
    reply["pickupLibraries"] = std::move(pickup);

    // Related titles share a subject.
    const Json subjects = title.value("subjects", Json::array());
    // The first six titles sharing an equal subject are taken in catalogue order. They may be held
    // anywhere, but their availability is shown for the chosen library.
    Json related = Json::array();
    for (const Json& other : titles) {
        if (related.size() == 6)
            break;
        // The title shares its subjects with itself and would otherwise be listed as related.
        if (other.value("id", Json()) == title.value("id", Json()))
            continue;
        const Json otherSubjects = other.value("subjects", Json::array());
        const bool shares =
            std::any_of(subjects.begin(), subjects.end(), [&otherSubjects](const Json& subject) {
                return std::find(otherSubjects.begin(), otherSubjects.end(), subject) != otherSubjects.end();
            });
        if (shares)
            related.push_back(listItem(other, library));
    }
    reply["relatedTitles"] = std::move(related);
    return Response::json(200, reply);
}

// What the member did with titles lives in the in-memory document "catalog_activity": `viewed` (per
// member, most recent first, each title once), `holds` (per member, title ids) and `ratings` (per
// member, title id to stars).
Response viewed(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    const std::string id = request.pathParams.at("id");
    if (!titleExists(sandbox, id))
        return message(404, "Catalogue record not found.");
    sandbox.updateData("catalog_activity", [&](Json& activity) {
        // operator[] creates the missing levels, so a first view starts from null, which iterates
        // as empty.
        Json& list = activity["viewed"][memberKey(*member)];
        // The new id goes in front and its older entry is dropped: viewing B with the list [A, B,
        // C] stored gives [B, A, C]. The list is capped at 20 entries, so the oldest falls off.
        Json kept = Json::array({id});
        for (const Json& entry : list) {
            if (entry != id && kept.size() < 20)
                kept.push_back(entry);
        }
        list = std::move(kept);
    });
    return Response::json(200, Json{{"message", "Recorded."}});
}

Response placeHold(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    const std::string id = request.pathParams.at("id");
    if (!titleExists(sandbox, id))
        return message(404, "Catalogue record not found.");
    // The callback reports through this flag, as the reply is chosen after the update. Looking for
    // the hold and adding it happen within the same update call.
    bool duplicate = false;
    sandbox.updateData("catalog_activity", [&](Json& activity) {
        Json& holds = activity["holds"][memberKey(*member)];
        if (!holds.is_array())
            holds = Json::array();
        duplicate = std::find(holds.begin(), holds.end(), Json(id)) != holds.end();
        if (!duplicate)
            holds.push_back(id);
    });
    if (duplicate)
        return message(422, "You already have a hold on this title.");
    return Response::json(201, Json{{"message", "Hold placed."}});
}

Response rate(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    const std::string id = request.pathParams.at("id");
    if (!titleExists(sandbox, id))
        return message(404, "Catalogue record not found.");
    const auto body = jsonBody(request);
    // A missing body or rating becomes null and gets the same 422 as a wrong value. The type is
    // tested before the range because get<long>() throws on a string; 4.5 and "4" are both
    // refused.
    const Json rating = body ? body->value("rating", Json()) : Json();
    if (!rating.is_number_integer() || rating.get<long>() < 1 || rating.get<long>() > 5)
        return message(422, "The rating must be a whole number from 1 to 5.");
    // A new rating overwrites the member's earlier one for this title. detail() reads it back as
    // rating.mine; the rating in the title record itself is not changed.
    sandbox.updateData("catalog_activity",
                       [&](Json& activity) { activity["ratings"][memberKey(*member)][id] = rating; });
    return Response::json(200, Json{{"message", "Rating saved."}});
}

} // namespace

// The ":id" part is what the handlers read with pathParams.at("id"), which throws if the name
// differs, so both must be renamed together.
void registerCatalogRoutes(Sandbox& sandbox) {
    const std::string base = opacPrefix;
    sandbox.route("GET", base + "/home", home);
    sandbox.route("GET", base + "/attention", attention);
    sandbox.route("GET", base + "/discovery/personalized", personalized);
    sandbox.route("GET", base + "/search", search);
    sandbox.route("GET", base + "/catalog/:id", detail);
    sandbox.route("POST", base + "/catalog/:id/view", viewed);
    sandbox.route("POST", base + "/catalog/:id/holds", placeHold);
    sandbox.route("PUT", base + "/catalog/:id/rating", rate);
}

} // namespace opac::sandbox
