#pragma once

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace opac {

// The window's banner slot under the header: one banner at a time, kept while the member moves
// between destinations. Empty, it takes no space.
class OpacMessageArea : public QWidget {
    Q_OBJECT
public:
    explicit OpacMessageArea(QWidget* parent = nullptr);
    // Takes ownership of `banner` and shows it in place of the current one.
    void showBanner(QWidget* banner);
    // Removes the banner shown now (deleted later); nothing when there is none.
    void hideCurrentBanner();
    QWidget* currentBanner() const { return _banner; }

private:
    QVBoxLayout* _layout;
    QPointer<QWidget> _banner;
};

// The message area of the screen that holds `context` (searched from `context` upwards), or null.
OpacMessageArea* opacMessageAreaOf(const QWidget* context);

} // namespace opac
