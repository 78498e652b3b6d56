#pragma once

#include "core/opac_api.h"
#include "core/opac_json.h"
#include "widgets/opac_stand_in_page.h"

#include <QString>

#include <functional>

namespace opac {

// The membership card. Reads `logoUrl` of `branding` and `name` of `tenant`.
// For now a stand-in with the page's title; its fields are kept as given.
class CardPage : public OpacStandInPage {
    Q_OBJECT
public:
    CardPage(OpacApi* api, std::function<void()> onBack, Json branding, Json tenant,
             QWidget* parent = nullptr);

    const OpacApi* api;
    const std::function<void()> onBack;
    const Json branding;
    const Json tenant;
};

} // namespace opac
