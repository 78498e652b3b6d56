#pragma once

#include <QWidget>

#include <functional>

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

// A page's failed load: an ErrorState named `objectName` under `parent`, in the language of `page`,
// whose retry runs `retry` (on `page`, while both stand). Every page shows its failed loads through
// it, reading "libraryLoadError" ("Unable to load library information.") unless it names a message
// of its own.
ErrorState* opacLoadErrorState(QWidget* page, QWidget* parent, const QString& objectName,
                               std::function<void()> retry,
                               const QString& messageKey = QStringLiteral("libraryLoadError"));

} // namespace opac
