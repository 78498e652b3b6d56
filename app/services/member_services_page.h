#pragma once

#include "core/opac_api.h"
#include "widgets/opac_stand_in_page.h"

#include <QString>

#include <functional>

namespace opac {

// Member services. `onBack` empty: the back control closes the page's route.
// For now a stand-in with the page's title; its fields are kept as given.
class MemberServicesPage : public OpacStandInPage {
    Q_OBJECT
public:
    MemberServicesPage(OpacApi* api, std::function<void()> onBack, std::function<void()> onOpenReadingRoom,
                       QString defaultLibraryId, bool revealRequests, QWidget* parent = nullptr);

    const OpacApi* api;
    const std::function<void()> onBack;
    const std::function<void()> onOpenReadingRoom;
    const QString defaultLibraryId;
    const bool revealRequests;
};

} // namespace opac
