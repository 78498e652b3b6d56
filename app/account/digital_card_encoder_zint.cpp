// The feature module opac_barcode: the membership card's codes through the zint library.
#include "account/digital_card_encoder.h"
#include "engine_export.h"

#include <QByteArray>

#include <zint.h>

#include <cmath>
#include <memory>

namespace opac {

namespace {

// Zint's own release function must free the symbol, along with the vector data attached to it; the
// deleter covers the early returns too.
struct SymbolDeleter {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

// Encodes with zint, has it build a vector drawing, then converts the rectangles back to whole
// modules. The result holds copies, so it outlives the zint symbol.
DigitalCardSymbol encode(int type, const QString& value) {
    DigitalCardSymbol result;
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol) {
        result.error = QStringLiteral("no memory for the symbol");
        return result;
    }
    symbol->symbology = type;
    // Makes zint read the input as UTF-8, matching toUtf8() below.
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 0; // the page draws the value itself
    // Without margins the vector's width covers just the modules, which the units per module below
    // rely on.
    symbol->whitespace_width = 0;
    symbol->border_width = 0;
    if (type == BARCODE_QRCODE) {
        symbol->option_1 = 1; // error-correction level L
        symbol->option_2 = 0; // the smallest version that holds the value
    }
    const QByteArray utf8 = value.toUtf8();
    int status = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(utf8.constData()),
                                 int(utf8.size()));
    // Lower nonzero codes are warnings: a symbol exists and the text is kept in `warning`.
    if (status >= ZINT_ERROR) {
        result.error = QString::fromUtf8(symbol->errtxt);
        return result;
    }
    if (status != 0)
        result.warning = QString::fromUtf8(symbol->errtxt);
    status = ZBarcode_Buffer_Vector(symbol.get(), 0);
    // The width is checked here because it is a divisor below.
    if (status >= ZINT_ERROR || !symbol->vector || symbol->width <= 0) {
        result.error = QString::fromUtf8(symbol->errtxt);
        return result;
    }
    const bool linear = type != BARCODE_QRCODE;
    result.columns = symbol->width;
    result.rows = linear ? 1 : symbol->rows;
    // Vector units per module: the symbol's width over its module count (two at scale 1).
    const double unitX = double(symbol->vector->width) / symbol->width;
    const double unitY = linear ? 1.0 : double(symbol->vector->height) / symbol->rows;
    for (const zint_vector_rect* rect = symbol->vector->rectangles; rect; rect = rect->next) {
        // With two units per module, a bar at 22 of width 4 becomes x = 11, w = 2. Rounding
        // absorbs floating-point error.
        const int x = int(std::lround(rect->x / unitX));
        const int w = int(std::lround(rect->width / unitX));
        if (w <= 0)
            continue;
        if (linear) {
            // The bar's vector height is dropped; the widget stretches the single row.
            result.dark.append(QRect(x, 0, w, 1));
            continue;
        }
        const int y = int(std::lround(rect->y / unitY));
        const int h = int(std::lround(rect->height / unitY));
        if (h > 0)
            result.dark.append(QRect(x, y, w, h));
    }
    return result;
}

class ZintDigitalCardEncoder final : public DigitalCardEncoder {
public:
    DigitalCardSymbol code128(const QString& value) override { return encode(BARCODE_CODE128, value); }
    DigitalCardSymbol qrCode(const QString& value) override { return encode(BARCODE_QRCODE, value); }
};

} // namespace

} // namespace opac

// C linkage keeps the name unmangled, so it must match the string digitalCardEncoder() passes. The
// caller takes ownership.
extern "C" OPAC_MODULE_EXPORT opac::DigitalCardEncoder* opacCreateDigitalCardEncoder() {
    return new opac::ZintDigitalCardEncoder();
}
