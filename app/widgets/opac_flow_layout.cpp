/*
 * Breaks the items into rows and either places them or only measures the height they need. Both
 * jobs run through doLayout(), from heightForWidth() with `apply` off and from setGeometry() with
 * it on, so the height promised to a parent follows the same row breaks as the placing. Items that
 * report isEmpty(), such as hidden widgets, take neither room nor spacing. The layout owns its
 * items until takeAt() hands one out.
 */
#include "widgets/opac_flow_layout.h"

#include <QStyle>
#include <QWidget>

namespace opac {

OpacFlowLayout::OpacFlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), _hSpacing(horizontalSpacing), _vSpacing(verticalSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

OpacFlowLayout::~OpacFlowLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void OpacFlowLayout::setRowAlignment(Qt::Alignment alignment) {
    _rowAlignment = alignment;
    invalidate();
}

void OpacFlowLayout::addItem(QLayoutItem* item) {
    _items.append(item);
}

int OpacFlowLayout::count() const {
    return int(_items.size());
}

QLayoutItem* OpacFlowLayout::itemAt(int index) const {
    return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

QLayoutItem* OpacFlowLayout::takeAt(int index) {
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

Qt::Orientations OpacFlowLayout::expandingDirections() const {
    return {};
}

bool OpacFlowLayout::hasHeightForWidth() const {
    return true;
}

int OpacFlowLayout::heightForWidth(int width) const {
    return doLayout(QRect(0, 0, width, 0), false);
}

// The widest and the tallest item decide, not a sum, since the rows can wrap down to one item
// each.
QSize OpacFlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : _items) {
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize OpacFlowLayout::sizeHint() const {
    // One row of everything: the width it would like.
    int width = 0, height = 0, shown = 0;
    for (const QLayoutItem* item : _items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += hint.width() + (shown++ ? _hSpacing : 0);
        height = qMax(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void OpacFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

int OpacFlowLayout::doLayout(const QRect& rect, bool apply) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    int y = area.top();
    int i = 0;
    const int n = int(_items.size());
    while (i < n) {
        // Gather one row.
        QList<QPair<QLayoutItem*, QSize>> row;
        int used = 0;
        for (; i < n; ++i) {
            QLayoutItem* item = _items.at(i);
            if (item->isEmpty())
                continue;
            QSize size = item->sizeHint().boundedTo(item->maximumSize()).expandedTo(item->minimumSize());
            // An item wider than the area is narrowed to it, even below its minimum. Its height is
            // asked for afterwards, at the width it really gets.
            size.setWidth(qMin(size.width(), qMax(area.width(), 0)));
            if (item->hasHeightForWidth())
                size.setHeight(item->heightForWidth(size.width()));
            const int needed = used + (row.isEmpty() ? 0 : _hSpacing) + size.width();
            // The first item is taken whatever its width, so the outer loop moves on. With an area
            // of 100, spacing 8 and items 40 wide, `needed` runs 40, 88, 136: the third starts a
            // new row.
            if (!row.isEmpty() && needed > area.width())
                break;
            used = needed;
            row.append({item, size});
        }
        // Only empty items were left, which must not add another vertical spacing.
        if (row.isEmpty())
            break;
        int rowHeight = 0;
        for (const auto& entry : row)
            rowHeight = qMax(rowHeight, entry.second.height());
        if (apply) {
            const int spare = qMax(0, area.width() - used);
            int offset = 0;
            int gap = _hSpacing;
            if (_rowAlignment & Qt::AlignJustify) {
                // A lone item stays at the start; for two, a spare of 32 widens a gap of 8 to 40.
                if (row.size() > 1)
                    gap += spare / int(row.size() - 1);
            } else if (_rowAlignment & Qt::AlignTrailing || _rowAlignment & Qt::AlignRight) {
                offset = spare;
            } else if (_rowAlignment & Qt::AlignHCenter) {
                offset = spare / 2;
            }
            int x = offset;
            for (const auto& [item, size] : row) {
                // `x` counts from the row's start side. QRect::right() is left + width - 1, hence
                // the + 1: in an area from 0 to 99, a first item 40 wide lands at 60 when
                // right-to-left.
                const int left = rtl ? area.right() + 1 - x - size.width() : area.left() + x;
                const int top =
                    item->alignment() & Qt::AlignVCenter ? y + (rowHeight - size.height()) / 2 : y;
                item->setGeometry(QRect(left, top, size.width(), size.height()));
                x += size.width() + gap;
            }
        }
        y += rowHeight + _vSpacing;
    }
    // Takes back the spacing after the last row: two rows 30 high with spacing 8 reach 76 and need
    // 68.
    if (y > area.top())
        y -= _vSpacing;
    return y - area.top() + m.top() + m.bottom();
}

} // namespace opac
