#pragma once

#include "core/opac_json.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <utility>

namespace opac {

// Social links of the branding as (name, address) pairs in their order: from an object its entries,
// from a list its elements (named by network, name or label, else "Link <n>"); blank ones dropped.
QList<std::pair<QString, QString>> opacSocialLinks(const Json& value);

// One tile of the contact page.
struct OpacContactItem {
    QString kind; // address, email, phone, website, social
    QString label;
    QString value;
    QUrl url; // empty: the tile opens nothing
};

// The contact tiles for a branding map in the page's order. E-mail and phone links are built from
// their parts; website and social links are kept only when they are http or https addresses.
QList<OpacContactItem> opacContactItems(const Json& branding, const QString& languageCode);

// The shell's contact destination: the brand's address, e-mail, phone, website and social links.
class BrandContactPage : public QWidget {
    Q_OBJECT
public:
    BrandContactPage(Json branding, std::function<void()> onBack, QWidget* parent = nullptr);

private:
    void render();

    Json _branding;
    std::function<void()> _onBack;
};

} // namespace opac
