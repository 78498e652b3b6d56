#pragma once

#include "core/opac_json.h"

#include <QString>

namespace opac {

// The inbox after the member cleared every notification: no items, no unread, paging back to one
// empty page (its other keys kept). The given inbox is not changed.
Json clearNotificationInbox(const Json& inbox);

// The inbox without the first item whose id has the text form `id`, its unread count and total
// lowered to match; the given inbox itself when no item has that id.
Json removeNotificationFromInbox(const Json& inbox, const QString& id);

// The most notifications the inbox keeps and draws: the inbox has no paging of its own, and a reply
// of any length must not hold the page.
inline constexpr std::size_t kNotificationsShown = 200;

// The inbox with its `items` cut to kNotificationsShown; the other keys as they came.
Json boundNotificationInbox(Json inbox);

} // namespace opac
