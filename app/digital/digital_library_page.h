#pragma once

#include "core/opac_api.h"
#include "widgets/opac_stand_in_page.h"

#include <QString>

#include <functional>

namespace opac {

// The digital shelf.
// For now a stand-in with the page's title; its fields are kept as given.
class DigitalLibraryPage : public OpacStandInPage {
    Q_OBJECT
public:
    DigitalLibraryPage(OpacApi* api, std::function<void()> onBack, std::function<void()> onOpenReadingLists,
                       QWidget* parent = nullptr);

    const OpacApi* api;
    const std::function<void()> onBack;
    const std::function<void()> onOpenReadingLists;
};

} // namespace opac
