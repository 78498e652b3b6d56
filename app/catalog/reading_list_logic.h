#pragma once

#include "core/opac_json.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// What the reading lists page, its editor and the list picker read from the backend's lists. No
// widgets.
namespace opac {

// The statuses a list can have, in the order every status select offers them; the empty text
// stands for none (null in JSON).
QList<QString> readingListStatuses();
// The text key of a status ("wantToRead" ...); anything but the three known values gives
// "noReadingStatus".
QString readingListStatusKey(const Json& value);
// The status as the member reads it.
QString readingListStatusText(const QString& languageCode, const Json& value);
// A chosen status as JSON: none (the empty text) is null.
Json readingListStatusJson(const QString& status);
// The status stored with a list, as a select value: one of the three known ones, else empty.
QString readingListStatusValue(const Json& value);

// A whole number from a reply: a JSON number gives its integer part, a text a whole decimal number
// ("12"; "2.0" and "2.9" are not), anything else none.
std::optional<std::int64_t> readingListWholeNumber(const Json& value);
// readingListWholeNumber, else `fallback`.
std::int64_t readingListWholeNumberOr(const Json& value, std::int64_t fallback);

// The number of titles in a list: `item_count` (else `items_count` when that is absent or null) when
// it holds a whole number not below 0, else the length of `items`, else 0.
std::int64_t readingListItemCount(const Json& list);

// Whether the title of a picker's page is in the list: `contains_catalog` exactly true, or its text
// form "1".
bool shelfContainsCatalog(const Json& list);
// The id (text form) of the first list of `items` that holds the title; none when none does.
std::optional<QString> shelfChoicesSelectedId(const Json& items);
// The last page of a picker's reply: the integer part of `pagination.lastPage`, at least 1.
std::int64_t shelfChoicesLastPage(const Json& reply);

// The bodies of a new list (POST /shelves) and of a changed one (PUT /shelves/<id>); `shelf` is the
// list as GET /shelves gave it, whose sharing is kept.
Json shelfCreateBody(const QString& trimmedName, const QString& status);
Json shelfSaveBody(const QString& trimmedName, const QString& status, const Json& shelf);

// Whether the editor holds changes: a trimmed name or a status other than the ones it opened with.
bool shelfEditorHasChanges(const QString& name, const QString& initialName, const QString& status,
                           const QString& initialStatus);

// One page of a list's titles (GET /shelves/<id>/items), read leniently.
struct ShelfItemsPage {
    Json items = Json::array(); // the title maps of `data`
    int page = 1;
    int lastPage = 1;
    std::int64_t total = 0;
};
ShelfItemsPage readShelfItemsPage(const Json& reply, int requestedPage);

// The catalogue id of a list's title (its text form, trimmed); empty when it has none.
QString shelfItemCatalogId(const Json& item);

} // namespace opac
