// The ISBN scanner's feature module: the camera (QtMultimedia) and the EAN-13 decoder (zxing-cpp).
// Only this file touches them; the page reaches it through IsbnScannerBackend.
#define ZX_USE_UTF8 1

#include "catalog/isbn_scanner_backend.h"
#include "engine_export.h"

#include <QCamera>
#include <QImage>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <ZXing/ReadBarcode.h>

#include <memory>

namespace opac {

namespace {

// Frames travel from the view's sink into `_latest`, from there by a zero timer to pushFrame(),
// and through decodeMapped() and decode() to the detection handler. start() builds the camera,
// session, context and view as one set, and stop() takes down the whole set; start() and the
// destructor both begin with it.
class CameraIsbnScanner final : public IsbnScannerBackend {
public:
    CameraIsbnScanner() {
        _hints.setFormats(ZXing::BarcodeFormat::EAN13);
        _hints.setTryHarder(true);
        // Also finds codes turned by a quarter, as when the book is held sideways.
        _hints.setTryRotate(true);
        _hints.setTryDownscale(true);
        // A price add-on is left unread: with it the text would be 18 characters, never an ISBN.
        _hints.setEanAddOnSymbol(ZXing::EanAddOnSymbol::Ignore);
    }
    ~CameraIsbnScanner() override { stop(); }

    void setHandlers(std::function<void(const IsbnDetection&)> onDetection,
                     std::function<void(const std::string&)> onError) override {
        _onDetection = std::move(onDetection);
        _onError = std::move(onError);
    }

    bool hasCamera() override { return !QMediaDevices::videoInputs().isEmpty(); }

    QWidget* start(QWidget* parent) override {
        // Ends an earlier run first; this also deletes the view that run returned.
        stop();
        const auto inputs = QMediaDevices::videoInputs();
        if (inputs.isEmpty())
            return nullptr;
        // Falls back to the first camera listed when the system names no default.
        const QCameraDevice device =
            QMediaDevices::defaultVideoInput().isNull() ? inputs.first() : QMediaDevices::defaultVideoInput();
        _camera = std::make_unique<QCamera>(device);
        _session = std::make_unique<QMediaCaptureSession>();
        // Receiver of the connections and the timer below. Their lambdas capture `this`, and
        // destroying this object cuts them all off at once.
        _context = std::make_unique<QObject>();
        auto* view = new QVideoWidget(parent);
        view->setAspectRatioMode(Qt::KeepAspectRatioByExpanding);
        _view = view;
        _session->setCamera(_camera.get());
        _session->setVideoOutput(view);
        QObject::connect(_camera.get(), &QCamera::errorOccurred, _context.get(),
                         [this](QCamera::Error error, const QString& text) {
                             if (error != QCamera::NoError && _onError)
                                 _onError(text.toStdString());
                         });
        // Frames may come faster than they are decoded: only the newest waits, the rest are dropped.
        QObject::connect(view->videoSink(), &QVideoSink::videoFrameChanged, _context.get(),
                         [this](const QVideoFrame& frame) {
                             _latest = frame;
                             // Example: frames 1, 2 and 3 arrive before the timer fires. Frame 1
                             // books the timer, 2 and 3 only replace `_latest`, and frame 3 alone
                             // is decoded.
                             if (_scheduled)
                                 return;
                             _scheduled = true;
                             QTimer::singleShot(0, _context.get(), [this] {
                                 // Cleared before decoding, so that a frame arriving from now on
                                 // books its own turn.
                                 _scheduled = false;
                                 QVideoFrame next = std::exchange(_latest, QVideoFrame());
                                 if (next.isValid())
                                     pushFrame(next);
                             });
                         });
        _camera->start();
        // Catches a failure already known when start() returns; stop() then deletes the view, so
        // none is left behind in `parent`. Later failures go to the error handler.
        if (_camera->error() != QCamera::NoError) {
            stop();
            return nullptr;
        }
        return view;
    }

    void stop() override {
        _context.reset(); // no queued frame is decoded after this
        _latest = QVideoFrame();
        _scheduled = false;
        if (_camera)
            _camera->stop();
        // The session lets go of the view and the camera before either is destroyed.
        if (_session) {
            _session->setVideoOutput(nullptr);
            _session->setCamera(nullptr);
        }
        _session.reset();
        _camera.reset();
        // The parent may have deleted the view already; the QPointer is then null and the delete
        // does nothing. That also lets stop() be called repeatedly.
        delete _view.data();
    }

    void pushFrame(const QVideoFrame& source) override {
        // map() needs a frame that is not const; the copy shares the picture data.
        QVideoFrame frame = source;
        if (!frame.isValid())
            return;
        IsbnDetection found;
        // A frame that cannot be mapped leaves `found` empty and is passed over silently. The
        // results own their text, so the frame can be unmapped before the handler runs.
        if (frame.map(QVideoFrame::ReadOnly)) {
            found = decodeMapped(frame);
            frame.unmap();
        }
        // A detection holding only undecodable barcodes is not empty and is still reported.
        if (!found.empty() && _onDetection)
            _onDetection(found);
    }

    // The plane is not copied and must stay valid during the call. `bytesPerLine` may exceed
    // `width` where rows are padded.
    IsbnDetection decodeLuminance(const unsigned char* data, int width, int height,
                                  int bytesPerLine) override {
        return decode(ZXing::ImageView(data, width, height, ZXing::ImageFormat::Lum, bytesPerLine));
    }

private:
    IsbnDetection decode(const ZXing::ImageView& image) {
        IsbnDetection found;
        for (const ZXing::Result& result : ZXing::ReadBarcodes(image, _hints)) {
            if (result.isValid())
                found.emplace_back(result.text());
            else
                found.emplace_back(std::nullopt);
        }
        return found;
    }

    // The Y plane of planar and semi-planar YUV frames as it is (its own row stride); packed YUV
    // with its pixel stride; anything else converted to grey first.
    IsbnDetection decodeMapped(const QVideoFrame& frame) {
        const int width = frame.width();
        const int height = frame.height();
        // In the planar and semi-planar formats plane 0 holds the luminance at full size, so the
        // colour planes are never read.
        switch (frame.pixelFormat()) {
        case QVideoFrameFormat::Format_NV12:
        case QVideoFrameFormat::Format_NV21:
        case QVideoFrameFormat::Format_YUV420P:
        case QVideoFrameFormat::Format_YUV422P:
        case QVideoFrameFormat::Format_YV12:
        case QVideoFrameFormat::Format_IMC1:
        case QVideoFrameFormat::Format_IMC2:
        case QVideoFrameFormat::Format_IMC3:
        case QVideoFrameFormat::Format_IMC4:
        case QVideoFrameFormat::Format_Y8:
            return decodeLuminance(frame.bits(0), width, height, frame.bytesPerLine(0));
        // The bytes run Y U Y V, so luminance lies at offsets 0, 2, 4 and the pixel stride is 2.
        case QVideoFrameFormat::Format_YUYV:
            return decode(ZXing::ImageView(frame.bits(0), width, height, ZXing::ImageFormat::Lum,
                                           frame.bytesPerLine(0), 2));
        // Here the order is U Y V Y: starting one byte later reads offsets 1, 3, 5.
        case QVideoFrameFormat::Format_UYVY:
            return decode(ZXing::ImageView(frame.bits(0) + 1, width, height, ZXing::ImageFormat::Lum,
                                           frame.bytesPerLine(0), 2));
        default: {
            // `grey` owns the pixels until the decoder returns. QImage pads rows to 4 bytes: 638
            // pixels take 640 bytes, hence its own stride.
            const QImage grey = frame.toImage().convertToFormat(QImage::Format_Grayscale8);
            return decodeLuminance(grey.constBits(), grey.width(), grey.height(), int(grey.bytesPerLine()));
        }
        }
    }

    ZXing::DecodeHints _hints;
    std::function<void(const IsbnDetection&)> _onDetection;
    std::function<void(const std::string&)> _onError;
    std::unique_ptr<QCamera> _camera;
    std::unique_ptr<QMediaCaptureSession> _session;
    std::unique_ptr<QObject> _context;
    QPointer<QVideoWidget> _view;
    QVideoFrame _latest;
    bool _scheduled = false;
};

} // namespace

} // namespace opac

// C linkage keeps the symbol's name unmangled, so it can be looked up by name. The caller owns the
// object; no camera is opened before start().
extern "C" OPAC_MODULE_EXPORT opac::IsbnScannerBackend* opacCreateIsbnScannerBackend() {
    return new opac::CameraIsbnScanner();
}
