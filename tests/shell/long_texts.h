#pragma once

#include "sandbox.h"

#include <string>

// Texts of 5,000 characters in the sample data of m-417, every other one without a space: what the
// long-text test and the long-text screenshots both start from.
namespace opac::test {

inline std::string longText(bool spaces) {
    std::string text;
    while (text.size() < 5000)
        text += spaces ? "Monsoon ledger of the river " : "Monsoonledgeroftheriver";
    return text.substr(0, 5000);
}

// Long titles, reasons, authors and numbers of the account's records, names of saved searches,
// notifications and the calendar's reasons and branch names.
inline void lengthen(sandbox::Sandbox& box) {
    using Json = nlohmann::ordered_json;
    box.updateData("account_records", [](Json& all) {
        Json& member = all["m-417"];
        bool spaces = false;
        for (const char* list : {"loans", "holds", "holdHistory", "loanHistory", "transactions"}) {
            if (!member.contains(list))
                continue;
            for (Json& record : member[list]) {
                record["title"] = longText(spaces = !spaces);
                record["reason"] = longText(!spaces);
                record["description"] = longText(spaces);
                if (record.contains("authors"))
                    record["authors"] = Json::array({longText(!spaces)});
                if (record.contains("accessionNumber"))
                    record["accessionNumber"] = longText(false);
            }
        }
        // A cancelled hold the member may delete: its confirmation names the long title.
        member["holds"].push_back({{"id", 6199},
                                   {"title", longText(false)},
                                   {"status", "cancelled"},
                                   {"placedAt", "2026-10-01T08:00:00Z"},
                                   {"actions", {{"canDelete", true}}}});
    });
    box.updateData("saved_searches", [](Json& all) {
        all["m-417"][0]["name"] = longText(false);
        all["m-417"][1]["name"] = longText(true);
    });
    box.updateData("notifications", [](Json& all) {
        bool spaces = false;
        for (Json& entry : all["m-417"]) {
            entry["title"] = longText(spaces = !spaces);
            entry["body"] = longText(!spaces);
        }
    });
    box.updateData("calendar", [](Json& all) {
        bool spaces = false;
        for (const char* kind : {"holidays", "closures"}) {
            for (Json& entry : all[kind]) {
                entry["reason"] = longText(spaces = !spaces);
                if (entry.contains("libraryName"))
                    entry["libraryName"] = longText(!spaces);
            }
        }
    });
}

} // namespace opac::test
