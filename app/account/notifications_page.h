#pragma once

#include "core/opac_api.h"
#include "core/opac_json.h"
#include "widgets/opac_stand_in_page.h"

#include <QString>

#include <functional>

namespace opac {

// The notifications inbox. Reports its whole inbox through `onInboxChanged` and a chosen action
// through `onOpenAction`.
// For now a stand-in with the page's title; its fields are kept as given.
class NotificationsPage : public OpacStandInPage {
    Q_OBJECT
public:
    NotificationsPage(OpacApi* api, std::function<void()> onBack,
                      std::function<void(const Json& inbox)> onInboxChanged,
                      std::function<void(const Json& notification)> onOpenAction, QWidget* parent = nullptr);

    const OpacApi* api;
    const std::function<void()> onBack;
    const std::function<void(const Json& inbox)> onInboxChanged;
    const std::function<void(const Json& notification)> onOpenAction;
};

} // namespace opac
