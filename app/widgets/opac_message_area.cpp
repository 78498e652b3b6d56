/*
 * Keeps one banner at a time in a layout and shows itself only while it holds one, so its margins
 * take no room otherwise.
 */
#include "widgets/opac_message_area.h"

#include <QVBoxLayout>

namespace opac {

OpacMessageArea::OpacMessageArea(QWidget* parent) : QWidget(parent), _layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("opac-message-area"));
    _layout->setContentsMargins(16, 12, 16, 0);
    hide();
}

void OpacMessageArea::showBanner(QWidget* banner) {
    hideCurrentBanner();
    _banner = banner;
    _layout->addWidget(banner);
    banner->show();
    show();
}

void OpacMessageArea::hideCurrentBanner() {
    if (!_banner)
        return;
    // The member is cleared first, so currentBanner() is already null while the old banner is
    // hidden, and deleteLater() lets a banner ask for its own removal.
    QWidget* banner = _banner;
    _banner = nullptr;
    _layout->removeWidget(banner);
    banner->hide();
    banner->deleteLater();
    hide();
}

OpacMessageArea* opacMessageAreaOf(const QWidget* context) {
    for (const QWidget* widget = context; widget; widget = widget->parentWidget()) {
        if (auto* area = qobject_cast<OpacMessageArea*>(const_cast<QWidget*>(widget)))
            return area;
        if (auto* area = widget->findChild<OpacMessageArea*>())
            return area;
    }
    return nullptr;
}

} // namespace opac
