#include "catalog/search_page.h"

#include "widgets/opac_page_context.h"

#include <utility>

namespace opac {

SearchPage::SearchPage(OpacApi* api, QString initialQuery, QString libraryId, Json initialCriteria,
                       bool barcodeScanning, bool savedSearches, QWidget* parent)
    : OpacStandInPage(QStringLiteral("search-page"), QStringLiteral("search"), {}, parent), api(api),
      initialQuery(std::move(initialQuery)), libraryId(std::move(libraryId)),
      initialCriteria(std::move(initialCriteria)), barcodeScanning(barcodeScanning),
      savedSearches(savedSearches) {}

} // namespace opac
