#pragma once

#include "core/opac_api.h"
#include "widgets/opac_stand_in_page.h"

#include <QString>

#include <functional>

namespace opac {

// One catalogue title, opened as a route through `_openCatalog`.
// For now a stand-in with the page's title; its fields are kept as given.
class CatalogDetailPage : public OpacStandInPage {
    Q_OBJECT
public:
    CatalogDetailPage(OpacApi* api, QString catalogId, QWidget* parent = nullptr);

    const OpacApi* api;
    const QString catalogId;
};

// The one way to open a title: pushes a new title page as a route above `context`'s screen.
void _openCatalog(QWidget* context, OpacApi* api, const QString& catalogId);

} // namespace opac
