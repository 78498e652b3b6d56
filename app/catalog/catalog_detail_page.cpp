#include "catalog/catalog_detail_page.h"

#include "widgets/opac_page_context.h"

#include <utility>

namespace opac {

CatalogDetailPage::CatalogDetailPage(OpacApi* api, QString catalogId, QWidget* parent)
    : OpacStandInPage(QStringLiteral("catalog-detail-page"), QStringLiteral("catalogDetails"),
                      std::function<void()>([this] { opacCloseRoute(this); }), parent),
      api(api), catalogId(std::move(catalogId)) {}

void _openCatalog(QWidget* context, OpacApi* api, const QString& catalogId) {
    opacPushRoute(context, new CatalogDetailPage(api, catalogId));
}

} // namespace opac
