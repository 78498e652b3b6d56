#include "account/account_page.h"

#include "widgets/opac_page_context.h"

#include <utility>

namespace opac {

AccountPage::AccountPage(OpacApi* api, std::function<void()> onOpenCard, QWidget* parent)
    : OpacStandInPage(QStringLiteral("account-page"), QStringLiteral("account"), {}, parent), api(api),
      onOpenCard(std::move(onOpenCard)) {
    if (this->onOpenCard)
        addAction(QStringLiteral("account-open-card"), QStringLiteral("card"), this->onOpenCard);
}

} // namespace opac
