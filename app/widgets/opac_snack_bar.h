#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QTimer;
class QToolButton;

namespace opac {

// The message bar shown along the bottom of a window after an action. The coloured kinds (success,
// error) carry an icon and a close button and close themselves after 10 seconds; the plain kind is
// the text alone on the inverse surface and closes after its own duration (4 seconds unless given).
// A new bar in the same window replaces the old one.
// Tests find it as the window's child "opac-snack-bar" (`OpacSnackBar::shownIn`).
class OpacSnackBar : public QFrame {
    Q_OBJECT
public:
    enum class Kind { Success, Error, Plain };
    static constexpr int kDurationMs = 10000;
    static constexpr int kPlainDurationMs = 4000;

    OpacSnackBar(QWidget* window, Kind kind, const QString& message, const QString& languageCode,
                 int durationMs = kDurationMs);

    Kind kind() const { return _kind; }
    QString message() const;
    QTimer* closeTimer() const { return _timer; }

    // The bar currently shown in `context`'s window, if any.
    static OpacSnackBar* shownIn(const QWidget* context);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _place();

    Kind _kind;
    QLabel* _message = nullptr;
    QTimer* _timer = nullptr;
};

// `languageCode` is the stored language choice for the close button's tooltip; empty takes the
// language of the widget's locale.
OpacSnackBar* opacSuccessSnackBar(QWidget* context, const QString& message, const QString& languageCode = {});
OpacSnackBar* opacErrorSnackBar(QWidget* context, const QString& message, const QString& languageCode = {});
// The plain bar: text alone (an empty text is allowed), closed after `durationMs`.
OpacSnackBar* opacPlainSnackBar(QWidget* context, const QString& message,
                                int durationMs = OpacSnackBar::kPlainDurationMs);

} // namespace opac
