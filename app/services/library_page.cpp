#include "services/library_page.h"

#include "widgets/opac_page_context.h"

#include <utility>

namespace opac {

LibraryPage::LibraryPage(OpacApi* api, std::function<void()> onBack,
                         std::function<void(const QString& libraryId)> onBrowseBranch, QWidget* parent)
    : OpacStandInPage(
          QStringLiteral("library-page"), QStringLiteral("library"),
          [this] {
              if (this->onBack)
                  this->onBack();
          },
          parent),
      api(api), onBack(std::move(onBack)), onBrowseBranch(std::move(onBrowseBranch)) {}

} // namespace opac
