#pragma once

#include "core/opac_api.h"
#include "core/opac_json.h"
#include "widgets/opac_stand_in_page.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace opac {

// Reading-room booking for `libraryId` (blank: the member chooses a library first).
// For now a stand-in with the page's title; its fields are kept as given.
class ReadingRoomReservationPage : public OpacStandInPage {
    Q_OBJECT
public:
    ReadingRoomReservationPage(OpacApi* api, std::function<void()> onBack, QString libraryId,
                               std::optional<QString> libraryName, QList<Json> libraries,
                               std::function<void(const QString& libraryId)> onLibrarySelected,
                               QWidget* parent = nullptr);

    const OpacApi* api;
    const std::function<void()> onBack;
    const QString libraryId;
    const std::optional<QString> libraryName;
    const QList<Json> libraries;
    const std::function<void(const QString& libraryId)> onLibrarySelected;
};

} // namespace opac
