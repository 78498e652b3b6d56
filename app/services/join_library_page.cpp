#include "services/join_library_page.h"

#include "widgets/opac_page_context.h"

#include <utility>

namespace opac {

JoinLibraryPage::JoinLibraryPage(OpacApi* api, std::function<void()> onBack, QWidget* parent)
    : OpacStandInPage(QStringLiteral("membership-request-page"), QStringLiteral("joinLibrary"),
                      onBack ? onBack : std::function<void()>([this] { opacCloseRoute(this); }), parent),
      api(api), onBack(std::move(onBack)) {}

} // namespace opac
