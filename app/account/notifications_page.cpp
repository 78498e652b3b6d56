#include "account/notifications_page.h"

#include "widgets/opac_page_context.h"

#include <utility>

namespace opac {

NotificationsPage::NotificationsPage(OpacApi* api, std::function<void()> onBack,
                                     std::function<void(const Json& inbox)> onInboxChanged,
                                     std::function<void(const Json& notification)> onOpenAction,
                                     QWidget* parent)
    : OpacStandInPage(
          QStringLiteral("notifications-page"), QStringLiteral("notifications"),
          [this] {
              if (this->onBack)
                  this->onBack();
          },
          parent),
      api(api), onBack(std::move(onBack)), onInboxChanged(std::move(onInboxChanged)),
      onOpenAction(std::move(onOpenAction)) {}

} // namespace opac
