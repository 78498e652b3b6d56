#pragma once

#include <QString>
#include <QStringView>

// Backend paths that carry an id. Each id goes in as one percent-encoded segment (opacPathSegment,
// which refuses "." and ".." with std::invalid_argument) and is joined by concatenation, never by a
// later QString::arg that could find a "%1" inside an encoded id. Queries are form-encoded.
namespace opac {

// "/catalog/<id>" followed by `tail` ("", "/view", "/holds", "/rating").
QString opacCatalogPath(const QString& catalogId, QStringView tail = {});
// "/shelves?catalogId=<id>&page=<page>&per_page=20": the reading lists as seen from a title.
QString opacCatalogShelfChoicesPath(const QString& catalogId, int page);

// "/shelves/<id>" followed by `tail` ("" or "/items").
QString opacShelfPath(const QString& shelfId, QStringView tail = {});
// "/shelves/<id>/items?per_page=<perPage>&page=<page>".
QString opacShelfItemsPagePath(const QString& shelfId, int page, int perPage);
// "/shelves/<id>/items/<catalog id>".
QString opacShelfItemPath(const QString& shelfId, const QString& catalogId);

QString opacSavedSearchPath(const QString& savedSearchId);

// "/holds/<id>" followed by `tail` ("" or "/history"); "/loans/<id>" followed by `tail` ("/renew").
QString opacHoldPath(const QString& holdId, QStringView tail = {});
QString opacLoanPath(const QString& loanId, QStringView tail);

// "/digital/resources/<id>" and "/digital/loans/<id>", each followed by `tail` ("/open", "/grant" ...).
QString opacDigitalResourcePath(const QString& resourceId, QStringView tail);
QString opacDigitalLoanPath(const QString& loanId, QStringView tail = {});

// "/notifications/<id>" followed by `tail` ("" or "/read").
QString opacNotificationPath(const QString& notificationId, QStringView tail = {});

// "/reading-rooms/<id>/availability?date=<day>&duration_minutes=<minutes>".
QString opacReadingRoomAvailabilityPath(const QString& roomId, const QString& day, qint64 minutes);
QString opacReadingRoomReservationPath(const QString& reservationId);

QString opacServiceRequestPath(const QString& requestId);

} // namespace opac
