#pragma once

#include "core/opac_api.h"
#include "core/opac_json.h"
#include "widgets/opac_stand_in_page.h"

#include <QString>

#include <functional>

namespace opac {

// The catalogue search.
// For now a stand-in with the page's title; its fields are kept as given.
class SearchPage : public OpacStandInPage {
    Q_OBJECT
public:
    SearchPage(OpacApi* api, QString initialQuery, QString libraryId, Json initialCriteria,
               bool barcodeScanning, bool savedSearches, QWidget* parent = nullptr);

    const OpacApi* api;
    const QString initialQuery;
    const QString libraryId;
    const Json initialCriteria;
    const bool barcodeScanning;
    const bool savedSearches;
};

} // namespace opac
