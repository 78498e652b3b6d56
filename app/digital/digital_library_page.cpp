#include "digital/digital_library_page.h"

#include "widgets/opac_page_context.h"

#include <utility>

namespace opac {

DigitalLibraryPage::DigitalLibraryPage(OpacApi* api, std::function<void()> onBack,
                                       std::function<void()> onOpenReadingLists, QWidget* parent)
    : OpacStandInPage(
          QStringLiteral("digital-library-page"), QStringLiteral("myDigitalBooks"),
          [this] {
              if (this->onBack)
                  this->onBack();
          },
          parent),
      api(api), onBack(std::move(onBack)), onOpenReadingLists(std::move(onOpenReadingLists)) {
    addAction(QStringLiteral("digital-manage-reading-lists"), QStringLiteral("manageReadingLists"),
              this->onOpenReadingLists);
}

} // namespace opac
