#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QVideoFrame;
class QWidget;

namespace opac {

// The barcodes found in one camera frame, in the decoder's order; a barcode whose text could not be
// decoded is none.
using IsbnDetection = std::vector<std::optional<std::string>>;

// The ISBN scanner's camera and decoder. Lives in the feature module opac_scanner (the camera and
// zxing-cpp), made by its factory `opacCreateIsbnScannerBackend`; the scanner page takes it through
// a seam, so that its tests use a fake.
class IsbnScannerBackend {
public:
    virtual ~IsbnScannerBackend() = default;

    // Where each frame's detections and a camera failure go. Set before start.
    virtual void setHandlers(std::function<void(const IsbnDetection&)> onDetection,
                             std::function<void(const std::string& error)> onError) = 0;
    // Whether the system lists a camera. No camera is made without one.
    virtual bool hasCamera() = 0;
    // Starts the default camera and returns its live view, a child of `parent` that covers the area it
    // is given (cropped at the edges); null when the camera cannot start.
    virtual QWidget* start(QWidget* parent) = 0;
    // Stops the camera and drops every frame not decoded yet; no frame is kept.
    virtual void stop() = 0;

    // The frame path: every camera frame passes here (tests and the benchmark feed their own). Decodes
    // the frame's luminance for EAN-13 codes and reports one detection when it found any.
    virtual void pushFrame(const QVideoFrame& frame) = 0;
    // The decoder alone, on a luminance plane.
    virtual IsbnDetection decodeLuminance(const unsigned char* data, int width, int height,
                                          int bytesPerLine) = 0;
};

} // namespace opac
