#include "widgets/opac_layout_batch.h"

#include <QLayout>
#include <QWidget>

namespace opac {

OpacLayoutBatch::OpacLayoutBatch(QLayout* layout) {
    QWidget* owner = layout ? layout->parentWidget() : nullptr;
    _top = owner ? owner->layout() : nullptr;
    if (_top) {
        _wasEnabled = _top->isEnabled();
        _top->setEnabled(false);
    }
}

OpacLayoutBatch::~OpacLayoutBatch() {
    if (!_top || !_wasEnabled)
        return;
    _top->setEnabled(true);
    // A widget not shown yet is laid out as it is shown.
    if (QWidget* owner = _top->parentWidget(); owner && owner->isVisible())
        _top->activate();
}

void OpacLayoutBatch::show(QWidget* added) {
    added->show();
}

} // namespace opac
