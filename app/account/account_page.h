#pragma once

#include "core/opac_api.h"
#include "widgets/opac_stand_in_page.h"

#include <QString>

#include <functional>

namespace opac {

// The member's account overview. `onOpenCard` empty: no link to the card.
// For now a stand-in with the page's title; its fields are kept as given.
class AccountPage : public OpacStandInPage {
    Q_OBJECT
public:
    AccountPage(OpacApi* api, std::function<void()> onOpenCard, QWidget* parent = nullptr);

    const OpacApi* api;
    const std::function<void()> onOpenCard;
};

} // namespace opac
