#include "update/opac_software_update_page.h"

#include "widgets/opac_page_context.h"

#include <utility>

namespace opac {

OpacSoftwareUpdatePage::OpacSoftwareUpdatePage(std::function<void()> onBack, QWidget* parent)
    : OpacStandInPage(
          QStringLiteral("software-update-page"), QStringLiteral("softwareUpdate"),
          [this] {
              if (this->onBack)
                  this->onBack();
          },
          parent),
      onBack(std::move(onBack)) {}

void showOpacUpdateNotice(QWidget*) {}

} // namespace opac
