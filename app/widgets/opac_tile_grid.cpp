#include "widgets/opac_tile_grid.h"

#include <QResizeEvent>

#include <algorithm>

namespace opac {

namespace {

// The height a layout would give the tile at this width: its height for the width (or its size
// hint), kept within its own minimum and maximum height.
int naturalHeight(const QWidget* tile, int width) {
    const int wanted = tile->hasHeightForWidth() ? tile->heightForWidth(width) : tile->sizeHint().height();
    return std::clamp(wanted, tile->minimumHeight(), std::max(tile->minimumHeight(), tile->maximumHeight()));
}

} // namespace

OpacTileGrid::OpacTileGrid(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void OpacTileGrid::setSpacing(int horizontal, int vertical) {
    _hSpacing = horizontal;
    _vSpacing = vertical;
}

void OpacTileGrid::addTile(QWidget* tile) {
    tile->setParent(this);
    _tiles << tile;
    // A tile of a grid not shown yet shows with the grid: showing it now would style and lay it out
    // before it has its width, for nothing.
    if (isVisible() || tile->testAttribute(Qt::WA_WState_ExplicitShowHide))
        tile->show();
    updateGeometry();
}

int OpacTileGrid::columnsFor(int width) const {
    return std::max(1, _columns(width));
}

int OpacTileGrid::tileWidthFor(int width) const {
    const int columns = columnsFor(width);
    return std::max(0, (width - _hSpacing * (columns - 1)) / columns);
}

int OpacTileGrid::place(int width, bool apply) const {
    const int columns = columnsFor(width);
    const int tileWidth = tileWidthFor(width);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int y = 0;
    for (int start = 0; start < _tiles.size(); start += columns) {
        int rowHeight = 0;
        for (int i = start; i < std::min<int>(start + columns, _tiles.size()); ++i) {
            QWidget* tile = _tiles[i];
            rowHeight =
                std::max(rowHeight, _height ? _height(tileWidth, width) : naturalHeight(tile, tileWidth));
        }
        for (int i = start; i < std::min<int>(start + columns, _tiles.size()); ++i) {
            const int column = i - start;
            int x = column * (tileWidth + _hSpacing);
            if (rtl)
                x = width - x - tileWidth;
            if (apply)
                _tiles[i]->setGeometry(x, y, tileWidth, rowHeight);
        }
        y += rowHeight + _vSpacing;
    }
    return _tiles.isEmpty() ? 0 : y - _vSpacing;
}

int OpacTileGrid::heightForWidth(int width) const {
    return place(width, false);
}

QSize OpacTileGrid::sizeHint() const {
    const int w = width() > 0 ? width() : 640;
    return {w, heightForWidth(w)};
}

void OpacTileGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place(event->size().width(), true);
}

void OpacTileGrid::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The tiles run in the reading direction: a switch of it while shown places them again.
    if (event->type() == QEvent::LayoutDirectionChange)
        place(width(), true);
}

} // namespace opac
