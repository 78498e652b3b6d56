#include "account/card_page.h"

#include "widgets/opac_page_context.h"

#include <utility>

namespace opac {

CardPage::CardPage(OpacApi* api, std::function<void()> onBack, Json branding, Json tenant, QWidget* parent)
    : OpacStandInPage(
          QStringLiteral("card-page"), QStringLiteral("card"),
          [this] {
              if (this->onBack)
                  this->onBack();
          },
          parent),
      api(api), onBack(std::move(onBack)), branding(std::move(branding)), tenant(std::move(tenant)) {}

} // namespace opac
