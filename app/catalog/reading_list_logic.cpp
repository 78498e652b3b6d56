/*
 * Reads the lists and titles in backend replies and builds the bodies sent back. Statuses travel
 * as JSON strings or null but are held in the editors as text, with empty for none; the status
 * functions convert between the two. Counts and page numbers go through readingListWholeNumber(),
 * which accepts numbers and texts, and each caller adds its own fallback. The functions hold no
 * state.
 */
#include "catalog/reading_list_logic.h"

#include "core/opac_strings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace opac {

QList<QString> readingListStatuses() {
    return {QString(), QStringLiteral("want_to_read"), QStringLiteral("reading"),
            QStringLiteral("completed")};
}

QString readingListStatusKey(const Json& value) {
    if (value.is_string()) {
        const std::string& status = value.get_ref<const std::string&>();
        if (status == "want_to_read")
            return QStringLiteral("wantToRead");
        if (status == "reading")
            return QStringLiteral("reading");
        if (status == "completed")
            return QStringLiteral("completed");
    }
    return QStringLiteral("noReadingStatus");
}

QString readingListStatusText(const QString& languageCode, const Json& value) {
    return OpacStrings::get(languageCode, readingListStatusKey(value));
}

Json readingListStatusJson(const QString& status) {
    return status.isEmpty() ? Json() : Json(status.toStdString());
}

QString readingListStatusValue(const Json& value) {
    const QString status = value.is_string() ? jsonText(value) : QString();
    // Checked against the list the selects offer, so an unknown "paused" becomes none instead of a
    // value that no choice matches.
    return readingListStatuses().contains(status) ? status : QString();
}

std::optional<std::int64_t> readingListWholeNumber(const Json& value) {
    if (value.is_number_integer()) {
        // Converting such a value to a signed type would turn it negative, so it is capped at the
        // largest signed number.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            return std::numeric_limits<std::int64_t>::max();
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double number = std::trunc(value.get<double>());
        // 9.2e18 lies just below 2^63, about 9.223e18, so the cast that follows stays in range;
        // beyond it the result would be undefined. NaN and infinity end here too. 2.9 was cut to 2
        // and -2.9 to -2.
        if (!std::isfinite(number) || std::fabs(number) >= 9.2e18)
            return std::nullopt;
        return std::int64_t(number);
    }
    bool ok = false;
    const qlonglong number = jsonText(value).toLongLong(&ok, 10);
    return ok ? std::optional<std::int64_t>(number) : std::nullopt;
}

std::int64_t readingListWholeNumberOr(const Json& value, std::int64_t fallback) {
    return readingListWholeNumber(value).value_or(fallback);
}

std::int64_t readingListItemCount(const Json& list) {
    const Json* count = &jsonMember(list, "item_count");
    // Only a null moves on to `items_count`. An `item_count` that is present but unusable, such as
    // -1, leads straight to the length of `items`.
    if (count->is_null())
        count = &jsonMember(list, "items_count");
    if (const auto n = readingListWholeNumber(*count); n && *n >= 0)
        return *n;
    const Json& items = jsonMember(list, "items");
    return items.is_array() ? std::int64_t(items.size()) : 0;
}

bool shelfContainsCatalog(const Json& list) {
    const Json& value = jsonMember(list, "contains_catalog");
    return (value.is_boolean() && value.get<bool>()) || jsonText(value) == QLatin1String("1");
}

std::optional<QString> shelfChoicesSelectedId(const Json& items) {
    if (!items.is_array())
        return std::nullopt;
    for (const Json& list : items) {
        if (shelfContainsCatalog(list))
            return jsonText(list, "id");
    }
    return std::nullopt;
}

std::int64_t shelfChoicesLastPage(const Json& reply) {
    // Kept whole: a list count the backend vouches for may page far beyond what an int holds.
    return std::max<std::int64_t>(1, jsonInt(jsonMember(jsonObject(reply, "pagination"), "lastPage"), 1));
}

Json shelfCreateBody(const QString& trimmedName, const QString& status) {
    Json body = Json::object();
    body["name"] = trimmedName.toStdString();
    body["readingStatus"] = readingListStatusJson(status);
    body["shared"] = false;
    return body;
}

Json shelfSaveBody(const QString& trimmedName, const QString& status, const Json& shelf) {
    Json body = Json::object();
    body["name"] = trimmedName.toStdString();
    body["readingStatus"] = readingListStatusJson(status);
    body["shared"] = jsonFlag(shelf, "is_shared");
    return body;
}

bool shelfEditorHasChanges(const QString& name, const QString& initialName, const QString& status,
                           const QString& initialStatus) {
    // Only the current name is trimmed, so `initialName` has to come trimmed; otherwise an
    // untouched name with outer spaces counts as a change.
    return name.trimmed() != initialName || status != initialStatus;
}

ShelfItemsPage readShelfItemsPage(const Json& reply, int requestedPage) {
    ShelfItemsPage page;
    for (const Json& item : jsonList(reply, "data")) {
        if (item.is_object())
            page.items.push_back(item);
    }
    // Limits before narrowing: 3000000000 becomes 2147483647 instead of wrapping to a negative
    // page.
    const auto clampInt = [](std::int64_t value) {
        return int(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                            std::numeric_limits<int>::max()));
    };
    page.page = clampInt(readingListWholeNumberOr(jsonMember(reply, "current_page"), requestedPage));
    page.lastPage = qMax(1, clampInt(readingListWholeNumberOr(jsonMember(reply, "last_page"), 1)));
    // The fallback counts the titles kept above: of 20 elements with one null among them it gives
    // 19.
    page.total = readingListWholeNumberOr(jsonMember(reply, "total"), std::int64_t(page.items.size()));
    return page;
}

QString shelfItemCatalogId(const Json& item) {
    return jsonText(item, "catalog_id").trimmed();
}

} // namespace opac
