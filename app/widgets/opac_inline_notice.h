#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

class QLabel;
class QToolButton;

namespace opac {

// A short success or error notice inside a form. It closes itself 10 s after it appeared, or after
// its message or kind last changed; the owner removes it in `dismissed`.
class OpacInlineNotice : public QWidget {
    Q_OBJECT
public:
    OpacInlineNotice(const QString& languageCode, QWidget* parent = nullptr);

    // Shows `message`; restarts the dismissal timer only when the message or the kind changed.
    void setNotice(const QString& message, bool isError);
    QString message() const { return _message; }
    bool isError() const { return _isError; }
    const QTimer& dismissalTimer() const { return _timer; }
    // Stands over the top of `host` (its child, in no layout) instead of taking room in a form: its
    // coming and going moves nothing under it, so a click meant for a control lands on it.
    void floatOver(QWidget* host);
    // Test seam: the delay of the automatic dismissal (10 s).
    void setDismissDelay(std::chrono::milliseconds delay) { _timer.setInterval(delay); }

Q_SIGNALS:
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void scheduleDismissal();
    void place();

    QPointer<QWidget> _host;

    QString _message;
    bool _isError = false;
    bool _shown = false;
    QTimer _timer;
    QLabel* _icon;
    QLabel* _text;
    QToolButton* _close;
};

} // namespace opac
