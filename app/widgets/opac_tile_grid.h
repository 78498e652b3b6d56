#pragma once

#include <QWidget>

#include <functional>

namespace opac {

// Lays its child widgets out in rows of equal columns. The column count and the tile height follow
// the grid's own width; without a tile height a row is as high as its highest tile.
class OpacTileGrid : public QWidget {
    Q_OBJECT
public:
    explicit OpacTileGrid(QWidget* parent = nullptr);

    void setColumns(std::function<int(int width)> columns) { _columns = std::move(columns); }
    void setSpacing(int horizontal, int vertical);
    // Height of a tile from its width and the grid's width; empty: each tile's heightForWidth.
    void setTileHeight(std::function<int(int tileWidth, int gridWidth)> height) {
        _height = std::move(height);
    }
    void addTile(QWidget* tile);

    int columnsFor(int width) const;
    int tileWidthFor(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int place(int width, bool apply) const;

    QList<QWidget*> _tiles;
    std::function<int(int)> _columns = [](int) { return 1; };
    std::function<int(int, int)> _height;
    int _hSpacing = 12;
    int _vSpacing = 12;
};

} // namespace opac
