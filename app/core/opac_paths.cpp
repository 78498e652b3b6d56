/*
 * Composes request paths and queries for the backend from ids, page numbers and days. Ids that sit
 * in the path are encoded as segments, mostly by one shared helper, and query values go through
 * opacFormEncode. The functions keep no state and send nothing: the result is text without scheme
 * or host.
 */
#include "opac_paths.h"

#include "opac_api.h"

namespace opac {

namespace {

// `tail` is appended as it stands, so it must bring its own leading "/" or "?" and hold nothing
// that still needs encoding. "/holds", "42" and "/history" give "/holds/42/history".
QString idPath(QStringView collection, const QString& id, QStringView tail) {
    QString path = collection.toString();
    path += QLatin1Char('/');
    path += opacPathSegment(id);
    path += tail;
    return path;
}

} // namespace

QString opacCatalogPath(const QString& catalogId, QStringView tail) {
    return idPath(u"/catalog", catalogId, tail);
}

// The id is a query value here, hence form-encoded instead of made a path segment.
QString opacCatalogShelfChoicesPath(const QString& catalogId, int page) {
    return QStringLiteral("/shelves?") + opacFormEncode({{QStringLiteral("catalogId"), catalogId},
                                                         {QStringLiteral("page"), QString::number(page)},
                                                         {QStringLiteral("per_page"), QStringLiteral("20")}});
}

QString opacShelfPath(const QString& shelfId, QStringView tail) {
    return idPath(u"/shelves", shelfId, tail);
}

QString opacShelfItemsPagePath(const QString& shelfId, int page, int perPage) {
    return opacShelfPath(shelfId, u"/items?") +
           opacFormEncode({{QStringLiteral("per_page"), QString::number(perPage)},
                           {QStringLiteral("page"), QString::number(page)}});
}

QString opacShelfItemPath(const QString& shelfId, const QString& catalogId) {
    // The second id is encoded by itself: inside the tail it would go out raw, and a "/" in it
    // would add a segment.
    return opacShelfPath(shelfId, u"/items/") + opacPathSegment(catalogId);
}

QString opacSavedSearchPath(const QString& savedSearchId) {
    return idPath(u"/saved-searches", savedSearchId, {});
}

QString opacHoldPath(const QString& holdId, QStringView tail) {
    return idPath(u"/holds", holdId, tail);
}

QString opacLoanPath(const QString& loanId, QStringView tail) {
    return idPath(u"/loans", loanId, tail);
}

QString opacDigitalResourcePath(const QString& resourceId, QStringView tail) {
    return idPath(u"/digital/resources", resourceId, tail);
}

QString opacDigitalLoanPath(const QString& loanId, QStringView tail) {
    return idPath(u"/digital/loans", loanId, tail);
}

QString opacNotificationPath(const QString& notificationId, QStringView tail) {
    return idPath(u"/notifications", notificationId, tail);
}

QString opacReadingRoomAvailabilityPath(const QString& roomId, const QString& day, qint64 minutes) {
    // `day` is not checked or reformatted, so the caller must pass it in the form the backend
    // expects.
    return idPath(u"/reading-rooms", roomId, u"/availability?") +
           opacFormEncode({{QStringLiteral("date"), day},
                           {QStringLiteral("duration_minutes"), QString::number(minutes)}});
}

QString opacReadingRoomReservationPath(const QString& reservationId) {
    return idPath(u"/reading-room-reservations", reservationId, {});
}

QString opacServiceRequestPath(const QString& requestId) {
    return idPath(u"/service-requests", requestId, {});
}

} // namespace opac
