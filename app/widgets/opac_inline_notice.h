#pragma once

#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

class QLabel;
class QToolButton;

namespace opac {

// A short success or error notice inside a form. It closes itself 10 s after it appeared, or after
// its message or kind last changed; the owner removes it in `dismissed`. It stands in the page's list
// (never over the page's header) and scrolls into view when it appears.
class OpacInlineNotice : public QWidget {
    Q_OBJECT
public:
    OpacInlineNotice(const QString& languageCode, QWidget* parent = nullptr);

    // Shows `message`; restarts the dismissal timer only when the message or the kind changed.
    void setNotice(const QString& message, bool isError);
    QString message() const { return _message; }
    bool isError() const { return _isError; }
    const QTimer& dismissalTimer() const { return _timer; }
    // Test seam: the delay of the automatic dismissal (10 s).
    void setDismissDelay(std::chrono::milliseconds delay) { _timer.setInterval(delay); }

Q_SIGNALS:
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void scheduleDismissal();

    QString _message;
    bool _isError = false;
    bool _shown = false;
    QTimer _timer;
    QLabel* _icon;
    QLabel* _text;
    QToolButton* _close;
};

} // namespace opac
