#pragma once

#include <QLayout>
#include <QList>

namespace opac {

// Lays its items out in rows that wrap onto further lines when the width runs out, in the widget's
// layout direction. Items keep their size hints (a fixed-width item stays that wide). The layout
// has height-for-width, so a parent gives it the height its rows need.
class OpacFlowLayout : public QLayout {
public:
    explicit OpacFlowLayout(QWidget* parent = nullptr, int horizontalSpacing = 8, int verticalSpacing = 8);
    ~OpacFlowLayout() override;

    // Qt::AlignLeading (default), Qt::AlignTrailing or Qt::AlignHCenter: where each row's items sit;
    // Qt::AlignJustify spreads a row's items to both ends (the first at the start, the last at the end).
    // An item given Qt::AlignVCenter (setAlignment(widget, ...)) sits in the middle of its row's
    // height; others at the row's top.
    void setRowAlignment(Qt::Alignment alignment);
    int horizontalSpacing() const { return _hSpacing; }
    int verticalSpacing() const { return _vSpacing; }

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int doLayout(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> _items;
    int _hSpacing;
    int _vSpacing;
    Qt::Alignment _rowAlignment = Qt::AlignLeading;
};

} // namespace opac
