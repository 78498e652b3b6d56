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

} // namespace opac
