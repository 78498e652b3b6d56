#pragma once

#include "account/digital_card_encoder.h"

#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace opac {

// The encoder of the card's codes, made from the feature module opac_barcode on first use; null
// (the reason written to the log once) when the module cannot be loaded.
DigitalCardEncoder* digitalCardEncoder();
// Test seam: the encoder every later code uses (null: the module's again). Empties the cache.
void setDigitalCardEncoderForTesting(std::unique_ptr<DigitalCardEncoder> encoder);

// The block of the card's codes: the Code 128 barcode of `barcodeValue` with the value under its bars
// and the QR code of `qrValue`, black on white, each drawn only when its value is not blank. Side by
// side when both are shown and the width is at least 440 px, else one above the other. Every module
// is a whole number of device pixels, so scanners see sharp edges at any scale.
class DigitalCardCodes : public QWidget {
    Q_OBJECT
public:
    DigitalCardCodes(const QString& barcodeValue, const QString& qrValue, bool fullScreen,
                     QWidget* parent = nullptr);

    const QString& barcodeValue() const { return _barcodeValue; }
    const QString& qrValue() const { return _qrValue; }
    bool fullScreen() const { return _fullScreen; }
    bool hasBarcode() const { return !_barcodeValue.isEmpty(); }
    bool hasQrCode() const { return !_qrValue.isEmpty(); }
    // Whether each shown value has its code (else its text stands in its place).
    bool barcodeEncoded() const { return _barcode.valid(); }
    bool qrEncoded() const { return _qr.valid(); }

    // Where the parts stand at `width`: the barcode area (bars and value), the bars alone and the QR
    // square (padding included); empty rectangles for absent codes.
    struct Geometry {
        QRect barcode;
        QRect bars;
        QRect qr;
        bool sideBySide = false;
        int height = 0;
    };
    Geometry geometryFor(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Sizes {
        int area, bars, text, qr, gapSide, gapStacked;
    };
    Sizes sizes() const;
    int barcodeHeight() const;
    void paintSymbol(QPainter& painter, const DigitalCardSymbol& symbol, const QRect& target, bool square);
    void paintFallback(QPainter& painter, const QString& value, const QRect& target);

    QString _barcodeValue;
    QString _qrValue;
    bool _fullScreen;
    DigitalCardSymbol _barcode;
    DigitalCardSymbol _qr;
};

} // namespace opac
