#include "catalog/reading_lists_page.h"

#include "widgets/opac_page_context.h"

#include <utility>

namespace opac {

ShelvesPage::ShelvesPage(OpacApi* api, std::function<void()> onBack, QWidget* parent)
    : OpacStandInPage(
          QStringLiteral("shelves-page"), QStringLiteral("readingLists"),
          [this] {
              if (this->onBack)
                  this->onBack();
          },
          parent),
      api(api), onBack(std::move(onBack)) {}

} // namespace opac
