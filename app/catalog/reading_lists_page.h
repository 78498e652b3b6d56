#pragma once

#include "core/opac_api.h"
#include "widgets/opac_stand_in_page.h"

#include <QString>

#include <functional>

namespace opac {

// The member's reading lists.
// For now a stand-in with the page's title; its fields are kept as given.
class ShelvesPage : public OpacStandInPage {
    Q_OBJECT
public:
    ShelvesPage(OpacApi* api, std::function<void()> onBack, QWidget* parent = nullptr);

    const OpacApi* api;
    const std::function<void()> onBack;
};

} // namespace opac
