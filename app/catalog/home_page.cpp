#include "catalog/home_page.h"

#include "widgets/opac_page_context.h"

#include <utility>

namespace opac {

HomePage::HomePage(OpacApi* api, std::function<void()> onOpenAccount, std::function<void()> onOpenSearch,
                   QWidget* parent)
    : OpacStandInPage(QStringLiteral("home-page"), QStringLiteral("home"), {}, parent), api(api),
      onOpenAccount(std::move(onOpenAccount)), onOpenSearch(std::move(onOpenSearch)) {}

} // namespace opac
