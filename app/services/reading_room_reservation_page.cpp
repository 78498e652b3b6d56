#include "services/reading_room_reservation_page.h"

#include "widgets/opac_page_context.h"

#include <utility>

namespace opac {

ReadingRoomReservationPage::ReadingRoomReservationPage(
    OpacApi* api, std::function<void()> onBack, QString libraryId, std::optional<QString> libraryName,
    QList<Json> libraries, std::function<void(const QString& libraryId)> onLibrarySelected, QWidget* parent)
    : OpacStandInPage(
          QStringLiteral("reading-room-page"), QStringLiteral("readingRoom"),
          [this] {
              if (this->onBack)
                  this->onBack();
          },
          parent),
      api(api), onBack(std::move(onBack)), libraryId(std::move(libraryId)),
      libraryName(std::move(libraryName)), libraries(std::move(libraries)),
      onLibrarySelected(std::move(onLibrarySelected)) {}

} // namespace opac
