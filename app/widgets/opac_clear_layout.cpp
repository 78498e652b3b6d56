/*
 * Drains a layout from the front until takeAt returns null, emptying nested layouts by recursion.
 */
#include "widgets/opac_clear_layout.h"

#include <QLayout>
#include <QWidget>

namespace opac {

void opacClearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            opacClearLayout(inner);
        }
        // takeAt passed ownership here; a nested layout is its own item, so this deletes it,
        // already emptied.
        delete item;
    }
}

} // namespace opac
