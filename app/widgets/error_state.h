#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace opac {

// A failed load: the looked-up message and a retry button under it, centred at the top.
class ErrorState : public QWidget {
    Q_OBJECT
public:
    // `messageKey` is a text key ("libraryLoadError", "searchLoadError").
    ErrorState(const QString& languageCode, const QString& messageKey, QWidget* parent = nullptr);

Q_SIGNALS:
    void retryRequested();

private:
    QLabel* _message;
    QPushButton* _retry;
};

} // namespace opac
