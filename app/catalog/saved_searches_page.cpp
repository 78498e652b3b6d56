#include "catalog/saved_searches_page.h"

#include "widgets/opac_page_context.h"

#include <utility>

namespace opac {

SavedSearchesPage::SavedSearchesPage(OpacApi* api, std::function<void()> onBack, QWidget* parent)
    : OpacStandInPage(
          QStringLiteral("saved-searches-page"), QStringLiteral("savedSearches"),
          [this] {
              if (this->onBack)
                  this->onBack();
          },
          parent),
      api(api), onBack(std::move(onBack)) {}

} // namespace opac
