#include "services/member_services_page.h"

#include "widgets/opac_page_context.h"

#include <utility>

namespace opac {

MemberServicesPage::MemberServicesPage(OpacApi* api, std::function<void()> onBack,
                                       std::function<void()> onOpenReadingRoom, QString defaultLibraryId,
                                       bool revealRequests, QWidget* parent)
    : OpacStandInPage(QStringLiteral("member-services-page"), QStringLiteral("services"),
                      onBack ? onBack : std::function<void()>([this] { opacCloseRoute(this); }), parent),
      api(api), onBack(std::move(onBack)), onOpenReadingRoom(std::move(onOpenReadingRoom)),
      defaultLibraryId(std::move(defaultLibraryId)), revealRequests(revealRequests) {}

} // namespace opac
