#pragma once

#include <QList>
#include <QRect>
#include <QString>

// The encoder of the membership card's codes, made by the feature module opac_barcode
// (`opacCreateDigitalCardEncoder`) on first use, so that the barcode library is never loaded before
// the first frame. Plain C++ and Qt Core only: the module links no layer of the application.
namespace opac {

// One encoded symbol as a grid of modules: `columns` across, `rows` down (1 for a linear code, whose
// bars run the whole height), and the dark rectangles in module units.
struct DigitalCardSymbol {
    int columns = 0;
    int rows = 0;
    QList<QRect> dark;
    // Why nothing was encoded (the library's own text); empty when `columns` > 0.
    QString error;
    // A warning of the library for a symbol that was made (an ECI added, for example).
    QString warning;

    bool valid() const { return columns > 0 && rows > 0; }
};

class DigitalCardEncoder {
public:
    virtual ~DigitalCardEncoder() = default;
    // Code 128 of `value` (ISO 8859-1 text only, at most 160 characters).
    virtual DigitalCardSymbol code128(const QString& value) = 0;
    // QR code of `value` in UTF-8 at error-correction level L, the smallest version that holds it.
    virtual DigitalCardSymbol qrCode(const QString& value) = 0;
};

} // namespace opac
