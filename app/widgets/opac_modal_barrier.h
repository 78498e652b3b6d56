#pragma once

#include "widgets/opac_keyboard.h"

#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace opac {

// Covers a window (or one page of it) while a dialog above it is shown: dims it, takes its input, and
// a click on it or Escape dismisses the dialog (rejects it), unless the dialog refuses a close from
// outside. The dialog is shown with show(), not open() or exec(): a modal dialog would keep the
// clicks from it. A dialog that is a window of its own opens over the middle of the covered window.
// When the dialog is hidden, the focus goes back to the control that had it when the barrier came.
class OpacModalBarrier : public QWidget {
public:
    OpacModalBarrier(QWidget* window, QDialog* dialog);

    // Asked before a click outside or Escape rejects the dialog; empty: always allowed. An
    // OpacBarrierDialog is asked itself.
    void setOutsideCloseAllowed(std::function<bool()> allowed) { _allowed = std::move(allowed); }
    // False: a click on the barrier never dismisses the dialog; Escape still asks the rule above.
    void setClickCloses(bool closes) { _clickCloses = closes; }
    // How dark the window beneath turns: 0 (not at all) to 1 (black); 0.376 unless set.
    void setDimOpacity(qreal opacity);
    // Shows what it covers blurred (a Gaussian of `sigma` pixels) beneath the dimming; 0: not blurred.
    // The covered widget is grabbed once, now: call it before the barrier is shown.
    void setBackdropBlur(qreal sigma);
    // 0 to 1: how far the barrier has faded in (1 unless an entrance animates it).
    void setShownFraction(qreal fraction);

    bool closeFromOutsideAllowed() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void closeFromOutside();
    void returnFocus();

    // A QWidget pointer: the filter still sees the dialog while its QWidget part is destroyed, when
    // it is no longer a QDialog.
    QPointer<QWidget> _dialog;
    std::function<bool()> _allowed;
    int _dimAlpha = 96;
    bool _clickCloses = true;
    QPixmap _backdrop;
    qreal _shown = 1.0;
    OpacFocusReturn _focusReturn;
};

// A dialog over an OpacModalBarrier, which it owns: the barrier goes when the dialog finishes or is
// deleted, and a dialog deleted before it was answered still finishes (Rejected), so that whoever
// awaits it wakes. Escape, a click on the barrier and the window's close ask allowsOutsideClose()
// first; closeFromOutside() says what such a close does (reject unless overridden).
class OpacBarrierDialog : public QDialog {
    Q_OBJECT
public:
    explicit OpacBarrierDialog(QWidget* parent);
    ~OpacBarrierDialog() override;

    virtual bool allowsOutsideClose() const { return true; }
    OpacModalBarrier* barrier() const { return _barrier; }

public Q_SLOTS:
    // A close from outside: refused unless allowsOutsideClose().
    void reject() override;

protected:
    // Puts the barrier over `area` (the window, or the page an embedded dialog stands in) and shows it.
    OpacModalBarrier* installBarrier(QWidget* area);
    virtual void closeFromOutside() { QDialog::reject(); }

private:
    QPointer<OpacModalBarrier> _barrier;
    bool _finished = false;
};

} // namespace opac
