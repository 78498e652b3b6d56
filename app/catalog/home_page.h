#pragma once

#include "core/opac_api.h"
#include "widgets/opac_stand_in_page.h"

#include <QString>

#include <functional>

namespace opac {

// The home page.
// For now a stand-in with the page's title; its fields are kept as given.
class HomePage : public OpacStandInPage {
    Q_OBJECT
public:
    HomePage(OpacApi* api, std::function<void()> onOpenAccount, std::function<void()> onOpenSearch,
             QWidget* parent = nullptr);

    const OpacApi* api;
    const std::function<void()> onOpenAccount;
    const std::function<void()> onOpenSearch;
};

} // namespace opac
