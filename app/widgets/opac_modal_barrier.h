#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace opac {

// Covers a window while a dialog above it is shown: dims it, takes its input, and a click on it or
// Escape dismisses the dialog (rejects it), unless the dialog refuses a close from outside. The
// dialog is shown with show(), not open() or exec(): a modal dialog would keep the clicks from it.
class OpacModalBarrier : public QWidget {
public:
    OpacModalBarrier(QWidget* window, QDialog* dialog);

    // Asked before a click outside or Escape rejects the dialog; empty: always allowed.
    void setOutsideCloseAllowed(std::function<bool()> allowed) { _allowed = std::move(allowed); }
    // False: a click on the barrier never dismisses the dialog; Escape still asks the rule above.
    void setClickCloses(bool closes) { _clickCloses = closes; }
    // How dark the window beneath turns: 0 (not at all) to 1 (black); 0.376 unless set.
    void setDimOpacity(qreal opacity);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void closeFromOutside();

    QPointer<QDialog> _dialog;
    std::function<bool()> _allowed;
    int _dimAlpha = 96;
    bool _clickCloses = true;
};

} // namespace opac
