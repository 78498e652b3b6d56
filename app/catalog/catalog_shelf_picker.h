#pragma once

#include "core/opac_json.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>

#include <functional>

namespace opac {

class OpacModalBarrier;

// The dialog in which a member adds a title to one of their reading lists. For now it shows its
// title and a close button; it keeps the three callbacks in the order the title page gives them.
class CatalogShelfPicker : public QDialog {
    Q_OBJECT
public:
    using LoadChoices = std::function<QCoro::Task<Json>(int page)>;
    using OnSelect = std::function<QCoro::Task<bool>(QString shelfId, QWidget* context)>;

    CatalogShelfPicker(LoadChoices loadChoices, OnSelect onSelect, std::function<void()> onOpenReadingLists,
                       QWidget* parent);
    ~CatalogShelfPicker() override;

    const LoadChoices loadChoices;
    const OnSelect onSelect;
    const std::function<void()> onOpenReadingLists;

private:
    QPointer<OpacModalBarrier> _barrier;
};

} // namespace opac
