#pragma once

#include "catalog/isbn_scanner_backend.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace opac {

// Points the camera at a book's barcode and returns the ISBN it read. Opened as a route; it closes
// itself with `finished` (the ISBN, or empty when the member went back). Without a camera, or when
// the camera fails, it says so and offers the way back to the search.
class IsbnScannerPage : public QWidget {
    Q_OBJECT
public:
    using BackendFactory = std::function<std::unique_ptr<IsbnScannerBackend>(QString* error)>;

    explicit IsbnScannerPage(QWidget* parent = nullptr);
    ~IsbnScannerPage() override;

    // Test seam: where the pages made from now on get their backend; empty: the feature module.
    static void setBackendFactory(BackendFactory factory);

    bool showsError() const { return _errorView != nullptr; }
    bool handled() const { return _handled; }

    // Pushes the page above `context` and completes with the ISBN it read, or none.
    static QCoro::Task<std::optional<QString>> scan(QWidget* context);

Q_SIGNALS:
    // Emitted once: with the ISBN, or empty when the page closes without one.
    void finished(const QString& isbn);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void startCamera();
    void showError();
    void onDetection(const IsbnDetection& detection);
    void finish(const QString& isbn);
    void place();

    std::unique_ptr<IsbnScannerBackend> _backend;
    QWidget* _area;
    QWidget* _cameraView = nullptr;
    QLabel* _banner = nullptr;
    QWidget* _errorView = nullptr;
    bool _started = false;
    bool _handled = false;
    bool _finished = false;
};

// Carries the page's answer to the coroutine awaiting it; lives in that coroutine's frame.
class IsbnScanAnswer : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void answered(const QString& isbn);
};

} // namespace opac
