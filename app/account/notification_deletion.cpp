/*
 * Edits copies of an inbox reply: empties it, takes one notification out with the counts kept in
 * step, or cuts it to the length the page draws.
 */
#include "account/notification_deletion.h"

#include <algorithm>
#include <climits>

namespace opac {

namespace {
// Keeps a count between 0 and INT_MAX, whatever number the reply held: 0 - 1 gives 0, not -1.
std::int64_t clampCount(std::int64_t value) {
    return std::clamp<std::int64_t>(value, 0, INT_MAX);
}
} // namespace

Json clearNotificationInbox(const Json& inbox) {
    Json cleared = inbox.is_object() ? inbox : Json::object();
    cleared["items"] = Json::array();
    cleared["unreadCount"] = 0;
    if (const Json& pagination = jsonMember(inbox, "pagination"); pagination.is_object()) {
        Json page = pagination;
        page["total"] = 0;
        page["page"] = 1;
        page["lastPage"] = 1;
        cleared["pagination"] = std::move(page);
    }
    return cleared;
}

Json removeNotificationFromInbox(const Json& inbox, const QString& id) {
    const Json& items = jsonList(inbox, "items");
    const auto found = std::find_if(items.begin(), items.end(),
                                    [&id](const Json& item) { return jsonText(item, "id") == id; });
    if (found == items.end())
        return inbox;
    // Decides the new count: taking out an unread item turns an unreadCount of 3 into 2, a read
    // one leaves it at 3.
    const bool unread = jsonMember(*found, "readAt").is_null();
    Json kept = Json::array();
    // Compared by position, not by id, so a second item with the same id stays.
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (it != found)
            kept.push_back(*it);
    }
    Json result = inbox;
    result["items"] = std::move(kept);
    result["unreadCount"] = clampCount(jsonInt(inbox, "unreadCount") - (unread ? 1 : 0));
    if (const Json& pagination = jsonMember(inbox, "pagination"); pagination.is_object()) {
        Json page = pagination;
        page["total"] = clampCount(jsonInt(pagination, "total") - 1);
        result["pagination"] = std::move(page);
    }
    return result;
}

Json boundNotificationInbox(Json inbox) {
    // An inbox that is no object, or whose items are no list, passes through uncut.
    if (auto items = inbox.is_object() ? inbox.find("items") : inbox.end();
        items != inbox.end() && items->is_array())
        jsonKeepHead(*items, kNotificationsShown);
    return inbox;
}

} // namespace opac
