/*
 * Turns a barcode value and a QR value into drawn codes. The widget's constructor asks a
 * process-wide cache for each symbol, which calls the lazily loaded encoder on a miss, and keeps
 * its own copies. Size hints and painting both go through one geometry calculation, so the height
 * given to a layout matches what is drawn. Painting then maps module grids to device pixels, or
 * writes the value as text where there is no valid symbol.
 */
#include "account/digital_card_codes.h"

#include "core/opac_diagnostics.h"
#include "core/opac_platform.h"
#include "feature_modules.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QStyle>

#include <cmath>

namespace opac {

namespace {

// `tried` tells "not asked yet" from "asked and failed": both have a null encoder, but a failed
// load must not be repeated for each code.
struct EncoderSlot {
    std::unique_ptr<DigitalCardEncoder> encoder;
    bool tried = false;
    // Symbols already made, by kind and value: a card's codes are encoded once, the enlarged view
    // and later visits reuse them.
    QHash<QString, DigitalCardSymbol> symbols;
};

EncoderSlot& slot() {
    static EncoderSlot instance;
    return instance;
}

void logLater(const QString& line) {
    opacLaunch(OpacDiagnostics::log(line), QStringLiteral("Digital card"));
}

// An empty value, or no encoder, gives an invalid symbol that is not cached. A refused value is
// cached with its error, so it is logged again only after the cache has been emptied.
DigitalCardSymbol symbolFor(bool qr, const QString& value) {
    DigitalCardSymbol none;
    if (value.isEmpty())
        return none;
    EncoderSlot& s = slot();
    // The prefix keeps the two kinds apart: a card using 123 for both codes needs the entries
    // "code128:123" and "qr:123".
    const QString key = (qr ? QStringLiteral("qr:") : QStringLiteral("code128:")) + value;
    if (auto it = s.symbols.constFind(key); it != s.symbols.constEnd())
        return *it;
    DigitalCardEncoder* encoder = digitalCardEncoder();
    if (!encoder)
        return none;
    DigitalCardSymbol symbol = qr ? encoder->qrCode(value) : encoder->code128(value);
    if (!symbol.valid())
        logLater(QStringLiteral("Digital card %1 not encoded: %2")
                     .arg(qr ? QStringLiteral("QR code") : QStringLiteral("barcode"), symbol.error));
    // Checked before the insert, so the cache grows to 65 entries and the next new value empties
    // it first. Widgets hold copies of their symbols and lose nothing.
    if (s.symbols.size() > 64)
        s.symbols.clear();
    s.symbols.insert(key, symbol);
    return symbol;
}

} // namespace

// The slot keeps ownership, so callers must not delete the pointer, and replacing the encoder for
// a test ends its life.
DigitalCardEncoder* digitalCardEncoder() {
    EncoderSlot& s = slot();
    if (!s.tried) {
        s.tried = true;
        QString error;
        s.encoder = engine::createFeature<DigitalCardEncoder>(QStringLiteral("opac_barcode"),
                                                              "opacCreateDigitalCardEncoder", &error);
        if (!s.encoder)
            logLater(QStringLiteral("Digital card codes unavailable: ") + error);
    }
    return s.encoder.get();
}

void setDigitalCardEncoderForTesting(std::unique_ptr<DigitalCardEncoder> encoder) {
    EncoderSlot& s = slot();
    // Read before the move below, which leaves `encoder` null. With a null argument `tried`
    // becomes false and the next request loads the module again.
    s.tried = bool(encoder);
    s.encoder = std::move(encoder);
    s.symbols.clear();
}

// Trimming comes first, so a value of blanks counts as absent everywhere. Encoding happens here
// once, and repaints and resizes reuse the two symbols.
DigitalCardCodes::DigitalCardCodes(const QString& barcodeValue, const QString& qrValue, bool fullScreen,
                                   QWidget* parent)
    : QWidget(parent), _barcodeValue(barcodeValue.trimmed()), _qrValue(qrValue.trimmed()),
      _fullScreen(fullScreen) {
    setObjectName(QStringLiteral("digital-card-codes"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _barcode = symbolFor(false, _barcodeValue);
    _qr = symbolFor(true, _qrValue);
}

// In order: least barcode height, bar height, text pixel size, QR side, gap side by side, gap when
// stacked.
DigitalCardCodes::Sizes DigitalCardCodes::sizes() const {
    if (_fullScreen)
        return {170, 150, 18, 280, 28, 28};
    return {94, 80, 14, 126, 18, 14};
}

int DigitalCardCodes::barcodeHeight() const {
    const Sizes s = sizes();
    QFont f = font();
    f.setPixelSize(s.text);
    // The bars and the 5 px gap keep their size; the value's line is never cut off.
    return qMax(s.area, s.bars + 5 + QFontMetrics(f).height());
}

DigitalCardCodes::Geometry DigitalCardCodes::geometryFor(int width) const {
    const Sizes s = sizes();
    Geometry g;
    width = qMax(0, width);
    const int barcodeH = hasBarcode() ? barcodeHeight() : 0;
    // At 440 px on the card the barcode gets 440 - 18 - 126 = 296 px. The lower of the two parts
    // is centred against the higher.
    if (hasBarcode() && hasQrCode() && width >= 440) {
        g.sideBySide = true;
        g.height = qMax(barcodeH, s.qr);
        g.barcode = QRect(0, (g.height - barcodeH) / 2, width - s.gapSide - s.qr, barcodeH);
        g.qr = QRect(width - s.qr, (g.height - s.qr) / 2, s.qr, s.qr);
    } else {
        int y = 0;
        if (hasBarcode()) {
            g.barcode = QRect(0, 0, width, barcodeH);
            y = barcodeH + (hasQrCode() ? s.gapStacked : 0);
        }
        if (hasQrCode()) {
            // A width below the nominal side shrinks the square; a larger one centres it: 300 px
            // on the card puts 126 px at x = 87.
            const int side = qMin(s.qr, width);
            g.qr = QRect((width - side) / 2, y, side, side);
            y += side;
        }
        g.height = y;
    }
    if (hasBarcode())
        g.bars = QRect(g.barcode.left(), g.barcode.top(), g.barcode.width(), s.bars);
    // The barcode stands at the start edge, which is the right one in right-to-left languages.
    const QRect all(0, 0, width, g.height);
    // The rectangles were computed left to right, and the bars copied from the barcode, so they
    // are mirrored last and within the same bounds to stay aligned.
    g.barcode = QStyle::visualRect(layoutDirection(), all, g.barcode);
    g.bars = QStyle::visualRect(layoutDirection(), all, g.bars);
    g.qr = QStyle::visualRect(layoutDirection(), all, g.qr);
    return g;
}

int DigitalCardCodes::heightForWidth(int width) const {
    return geometryFor(width).height;
}

QSize DigitalCardCodes::sizeHint() const {
    const int width = _fullScreen ? 620 : 528;
    return {width, heightForWidth(width)};
}

// Both QR sides, 126 and 280, are below 440, so this is the height of the stacked arrangement.
QSize DigitalCardCodes::minimumSizeHint() const {
    return {sizes().qr, heightForWidth(sizes().qr)};
}

void DigitalCardCodes::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const Geometry g = geometryFor(width());
    if (hasBarcode()) {
        if (_barcode.valid()) {
            QFont f = font();
            f.setPixelSize(sizes().text);
            painter.setFont(f);
            painter.setPen(Qt::black);
            // QRect::bottom() is the last row inside, hence the + 1; the 5 is the gap counted in
            // barcodeHeight(). Bars of 80 in an area of 102 leave a line at 85, 17 px high.
            const QRect line(g.barcode.left(), g.bars.bottom() + 1 + 5, g.barcode.width(),
                             g.barcode.bottom() - g.bars.bottom() - 5);
            const QString shown =
                QFontMetrics(f).elidedText(_barcodeValue, Qt::ElideMiddle, qMax(0, line.width()));
            painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, shown);
            paintSymbol(painter, _barcode, g.bars, false);
        } else {
            paintFallback(painter, _barcodeValue, g.barcode);
        }
    }
    if (hasQrCode()) {
        // The 10 px white margin inside the square is the least quiet zone around the modules.
        const QRect inner = g.qr.adjusted(10, 10, -10, -10);
        // A 126 px square leaves 106 px for modules. The fallback text needs no quiet zone and
        // takes the whole square.
        if (_qr.valid())
            paintSymbol(painter, _qr, inner, true);
        else
            paintFallback(painter, _qrValue, g.qr);
    }
}

// Draws in device pixels: the painter's whole transform (the widget's offset in a window, the scale
// of a high-density screen or of a rendered image) is undone, each module gets the same whole number
// of device pixels and the symbol is centred from a whole-pixel origin, without antialiasing.
void DigitalCardCodes::paintSymbol(QPainter& painter, const DigitalCardSymbol& symbol, const QRect& target,
                                   bool square) {
    if (target.isEmpty())
        return;
    painter.save();
    const QTransform device = painter.deviceTransform();
    const QRectF area = device.mapRect(QRectF(target));
    // The inverse goes on the left so that it cancels the full device transform, leaving one
    // painter unit equal to one device pixel.
    painter.setWorldTransform(device.inverted() * painter.worldTransform());
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Rounding inwards keeps the symbol within the target; the 1e-6 stops an edge at 12.0000001
    // from being pushed to 13.
    const int left = int(std::ceil(area.left() - 1e-6));
    const int top = int(std::ceil(area.top() - 1e-6));
    const int widthPx = qMax(0, int(std::floor(area.right() + 1e-6)) - left);
    const int heightPx = qMax(0, int(std::floor(area.bottom() + 1e-6)) - top);
    // Whole division: 25 columns in 106 px give 4 px each, and the 6 px left over are split as 3
    // on either side by `x0`.
    int moduleW = qMax(1, widthPx / symbol.columns);
    int moduleH = square ? qMax(1, heightPx / symbol.rows) : heightPx;
    if (square)
        moduleW = moduleH = qMin(moduleW, moduleH);
    const int x0 = left + (widthPx - moduleW * symbol.columns) / 2;
    const int y0 = square ? top + (heightPx - moduleH * symbol.rows) / 2 : top;
    for (const QRect& dark : symbol.dark) {
        // A linear symbol has a single row, so its bars take the full pixel height instead of a
        // module height.
        painter.fillRect(QRect(x0 + dark.x() * moduleW, y0 + dark.y() * moduleH, dark.width() * moduleW,
                               square ? dark.height() * moduleH : heightPx),
                         Qt::black);
    }
    painter.restore();
}

// A value that has no code (the encoder refused it or is missing) is shown as text in its place.
void DigitalCardCodes::paintFallback(QPainter& painter, const QString& value, const QRect& target) {
    // Font and pen are set here because the caller sets them only for a valid barcode. Wrapping
    // anywhere lets a long value without spaces break.
    QFont f = font();
    f.setPixelSize(sizes().text);
    painter.setFont(f);
    painter.setPen(Qt::black);
    painter.drawText(target, Qt::AlignCenter | Qt::TextWrapAnywhere, value);
}

} // namespace opac
