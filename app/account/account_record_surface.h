#pragma once

#include <QFrame>

namespace opac {

class OpacHighlightMotion;

// The rounded surface around one record row: the surface colour with an outline-variant border, and
// while the pointer is over it or the keyboard focus is inside it the primary container colour at 28 %
// with a primary border, changing over 120 ms. Of the pointer and the focus the latest report wins.
class OpacAccountRecordSurface : public QFrame {
    Q_OBJECT
public:
    explicit OpacAccountRecordSurface(QWidget* parent = nullptr);

    bool highlighted() const;
    // How far the surface stands in its highlighted look, from 0 to 1.
    qreal highlightLook() const;
    static constexpr int kAnimationMs = 120;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void focusMoved(QWidget* now);

    OpacHighlightMotion* _motion;
    bool _focusInside = false;
};

} // namespace opac
