#include "catalog/catalog_shelf_picker.h"

#include "core/opac_strings.h"
#include "widgets/opac_modal_barrier.h"
#include "widgets/opac_page_context.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace opac {

CatalogShelfPicker::CatalogShelfPicker(LoadChoices loadChoices, OnSelect onSelect,
                                       std::function<void()> onOpenReadingLists, QWidget* parent)
    : QDialog(parent), loadChoices(std::move(loadChoices)), onSelect(std::move(onSelect)),
      onOpenReadingLists(std::move(onOpenReadingLists)) {
    setObjectName(QStringLiteral("catalog-shelf-picker"));
    setAttribute(Qt::WA_DeleteOnClose);
    if (parent)
        setLayoutDirection(parent->layoutDirection());
    const QString language = opacLanguageOf(parent);
    const QString title = OpacStrings::get(language, QStringLiteral("saveToShelf"));
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("catalog-shelf-picker-title"));
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    heading->setFont(font);
    layout->addWidget(heading);
    auto* close = new QPushButton(OpacStrings::get(language, QStringLiteral("close")), this);
    close->setObjectName(QStringLiteral("catalog-shelf-picker-close"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(close, 0, Qt::AlignTrailing);
    if (parent && parent->window()) {
        _barrier = new OpacModalBarrier(parent->window(), this);
        _barrier->show();
        _barrier->raise();
    }
    connect(this, &QDialog::finished, this, [this] {
        if (_barrier)
            _barrier->deleteLater();
    });
}

CatalogShelfPicker::~CatalogShelfPicker() {
    delete _barrier;
}

} // namespace opac
