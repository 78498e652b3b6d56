/*
 * Holds the reader's calculations apart from its widgets: which pages face each other, where pages
 * lie in the document, how a turning leaf moves, and how zoom steps and labels are formed. The
 * functions keep no state and work on their arguments alone. Pages count from 1 while lists count
 * from 0. The pairing in pdfBookSpreadForPage() is the base for the spread targets, indexes and
 * layout, so a change there moves all of them together.
 */
#include "digital/digital_reader_math.h"

#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>

namespace opac {

// Page 1 stands alone like a cover, then each even page is joined by the odd one after it. Of 10
// pages, page 7 gives 6–7, page 10 stands alone, and page 99 is first clamped to 10.
PdfBookSpread pdfBookSpreadForPage(int page, int pageCount) {
    if (pageCount < 1)
        return {};
    const int p = std::clamp(page, 1, pageCount);
    const int start = p <= 1 ? 1 : (p % 2 == 0 ? p : p - 1);
    const int end = start == 1 ? start : std::min(start + 1, pageCount);
    return {start, end};
}

// Gives the first page of the neighbouring spread, or of the same one at either end. Of 10 pages,
// 5 leads forward to 6 and back to 2, while 10 stays at 10 going forward.
int pdfBookSpreadTarget(int page, int direction, int pageCount) {
    const PdfBookSpread spread = pdfBookSpreadForPage(page, pageCount);
    if (spread.start == 0 || direction == 0)
        return spread.start;
    if (direction > 0) {
        if (spread.end >= pageCount)
            return spread.start;
        // The cover is one page wide, so the step from it is 1 and not 2.
        return spread.start == 1 ? 2 : std::min(spread.start + 2, pageCount);
    }
    return spread.start > 2 ? spread.start - 2 : 1;
}

// Starts 1, 2, 4 and 6 give 0, 1, 2 and 3, the order in which layoutPdfBookSpreads() appends its
// spread rectangles.
int pdfBookSpreadIndex(int page, int pageCount) {
    return pdfBookSpreadForPage(page, pageCount).start / 2;
}

// Sets the spreads side by side in cells of one size, the widest spread by the tallest page, with
// each page centred in height and each spread centred in its cell. Equal cells keep the distance
// from one spread to the next constant.
PdfBookSpreadLayout layoutPdfBookSpreads(const QList<QSizeF>& sizes) {
    PdfBookSpreadLayout layout;
    const int n = int(sizes.size());
    if (n == 0)
        return layout;
    QList<PdfBookSpread> spreads;
    for (int page = 1; page <= n;) {
        const PdfBookSpread spread = pdfBookSpreadForPage(page, n);
        spreads << spread;
        page = spread.end + 1;
    }
    auto widthOf = [&](const PdfBookSpread& s) {
        const double first = sizes[s.start - 1].width();
        return s.single() ? first : first + kPdfFacingGap + sizes[s.end - 1].width();
    };
    double widest = 0;
    double tallest = 0;
    for (const PdfBookSpread& s : spreads)
        widest = std::max(widest, widthOf(s));
    for (const QSizeF& size : sizes)
        tallest = std::max(tallest, size.height());

    // Sized beforehand because the rectangles are written by page number, not appended.
    layout.pageRects.resize(n);
    double x = kPdfPageMargin;
    for (const PdfBookSpread& s : spreads) {
        const QSizeF first = sizes[s.start - 1];
        const double left = x + (widest - widthOf(s)) / 2;
        layout.pageRects[s.start - 1] =
            QRectF(left, kPdfPageMargin + (tallest - first.height()) / 2, first.width(), first.height());
        if (!s.single()) {
            const QSizeF second = sizes[s.end - 1];
            layout.pageRects[s.end - 1] =
                QRectF(left + first.width() + kPdfFacingGap, kPdfPageMargin + (tallest - second.height()) / 2,
                       second.width(), second.height());
        }
        layout.spreadRects << QRectF(x, kPdfPageMargin, widest, tallest);
        x += widest + kPdfSpreadGap;
    }
    // One gap is counted per spread, the last included, which leaves kPdfSpreadGap less
    // kPdfPageMargin to the right of the last cell.
    layout.documentSize = QSizeF(spreads.size() * (widest + kPdfSpreadGap), tallest + 2 * kPdfPageMargin);
    return layout;
}

PdfBookSpreadLayout layoutPdfPageColumn(const QList<QSizeF>& sizes) {
    PdfBookSpreadLayout layout;
    if (sizes.isEmpty())
        return layout;
    double widest = 0;
    for (const QSizeF& size : sizes)
        widest = std::max(widest, size.width());
    double y = kPdfPageMargin;
    for (const QSizeF& size : sizes) {
        layout.pageRects << QRectF(kPdfPageMargin + (widest - size.width()) / 2, y, size.width(),
                                   size.height());
        // Each page is followed by a margin, so after the last one `y` already includes the bottom
        // margin and serves as the document's height.
        y += size.height() + kPdfPageMargin;
    }
    layout.documentSize = QSizeF(widest + 2 * kPdfPageMargin, y);
    return layout;
}

// An explicit zoom wins over both fits. For a view of 1000 x 800 and a spread of 600 x 784,
// fitting the page gives zoom 1 and a width of 616; fitting the width gives 1.64 and the full
// 1000.
double pdfBookSpreadViewportWidth(QSizeF size, QRectF spreadRect, bool fitWholePage,
                                  std::optional<double> zoom) {
    const double availableWidth = std::max(size.width() - 16, 1.0);
    const double availableHeight = std::max(size.height() - 16, 1.0);
    // Keeps the divisions below finite for an empty rectangle.
    const double rw = std::max(spreadRect.width(), 1e-9);
    const double rh = std::max(spreadRect.height(), 1e-9);
    double z;
    if (zoom)
        z = *zoom;
    else if (fitWholePage)
        z = std::min(availableWidth / rw, availableHeight / rh);
    else
        z = availableWidth / rw;
    return std::min(size.width(), spreadRect.width() * z + 16);
}

namespace {
double clamp01(double t) {
    // std::clamp would let a NaN through, as its comparisons all fail.
    return std::isnan(t) ? 0 : std::clamp(t, 0.0, 1.0);
}
} // namespace

double pdfPageTurnSheetScale(double t) {
    // Full size at both ends of the turn and 0.96 halfway.
    return 1 - std::sin(clamp01(t) * M_PI) * 0.04;
}

double pdfPageTurnAngle(int sign, double t) {
    return clamp01(t) * M_PI * sign;
}

// Shifts from the old spread's resting place to the new one's. With a leaf of 200 and a positive
// sign, going from a single page to a pair runs from 0 to -100.
double pdfPageTurnHorizontalOffset(int sign, bool fromSingle, bool toSingle, double t, double leafWidth) {
    const double e = sign < 0 ? 1 : -1;
    const double begin = e * (fromSingle ? 0 : leafWidth / 2);
    const double finish = e * (toSingle ? leafWidth : leafWidth / 2);
    return begin + (finish - begin) * clamp01(t);
}

// The visible part is taken as centred in its image. For an image of 1000, a clip of 800 and a
// pair turned forward, 100 is cut at each side, the turning leaf starts at 500 and the resting one
// at 100; backward swaps the two.
PdfTurnGeometry pdfTurnGeometry(double fromImageWidth, double fromClipWidth, bool fromSingle,
                                double toImageWidth, double toClipWidth, bool toSingle, bool forward) {
    PdfTurnGeometry g;
    // The inner maximum keeps the upper bound from falling below 0, which std::clamp does not
    // allow.
    g.fromVisible = std::clamp(fromClipWidth, 0.0, std::max(fromImageWidth, 0.0));
    g.toVisible = std::clamp(toClipWidth, 0.0, std::max(toImageWidth, 0.0));
    g.leafWidth = fromSingle ? g.fromVisible : g.fromVisible / 2;
    const double a = (fromImageWidth - g.fromVisible) / 2;
    g.fromLeafX = (!fromSingle && forward) ? a + g.leafWidth : a;
    g.restingX = forward ? a : a + g.leafWidth;
    g.toLeafWidth = toSingle ? g.toVisible : g.toVisible / 2;
    g.toLeafX = (toImageWidth - g.toVisible) / 2 + ((!toSingle && !forward) ? g.toLeafWidth : 0);
    return g;
}

namespace {
// Must stay ascending for pdfScaleStep(), and entry i belongs to the mode with value i + 2.
constexpr std::array<double, 13> kPresets{0.5, 0.75, 1, 1.25, 1.5, 2, 3, 4, 6, 8, 12, 16, 24};
}

PdfScaleMode pdfScaleModeAt(int index) {
    return PdfScaleMode(std::clamp(index, 0, kPdfScaleModeCount - 1));
}

std::optional<double> pdfScaleFor(PdfScaleMode mode) {
    const int index = int(mode) - 2;
    if (index < 0 || index >= int(kPresets.size()))
        return std::nullopt;
    return kPresets[index];
}

QString pdfPresetLabel(PdfScaleMode mode) {
    const auto zoom = pdfScaleFor(mode);
    return zoom ? pdfZoomPercentText(*zoom) : QString();
}

// Moves to the nearest preset strictly beyond the zoom, so 1.1 goes down to 1 and up to 1.25, and
// an exact 1 goes down to 0.75. No value means there is no further step.
std::optional<PdfScaleMode> pdfScaleStep(double zoom, int direction) {
    if (direction < 0) {
        if (zoom <= 0.5)
            return std::nullopt;
        int found = 0;
        for (int i = 0; i < int(kPresets.size()); ++i)
            if (kPresets[i] < zoom)
                found = i;
        return PdfScaleMode(found + 2);
    }
    if (zoom >= kPdfMaxZoom)
        return std::nullopt;
    for (int i = 0; i < int(kPresets.size()); ++i)
        if (kPresets[i] > zoom)
            return PdfScaleMode(i + 2);
    return PdfScaleMode::percent2400;
}

QString pdfZoomPercentText(double zoom) {
    return QString::number(qRound(100 * zoom)) + QLatin1Char('%');
}

// The track runs from 26 below the top to 26 above the bottom: at a height of 552, y = 276 gives
// 0.5.
double pdfScrollTrackFraction(double y, double viewportHeight) {
    return std::clamp((y - 26) / std::max(viewportHeight - 52, 1.0), 0.0, 1.0);
}

QString pdfPageRangeText(const PdfBookSpread& spread) {
    if (spread.start == spread.end)
        return QString::number(spread.start);
    return QString::number(spread.start) + QChar(0x2013) + QString::number(spread.end);
}

QString pdfPageRangeLabel(const PdfBookSpread& spread, int pageCount) {
    return pdfPageRangeText(spread) + QStringLiteral(" / ") + QString::number(pageCount);
}

QString digitalReaderSourceKind(const QUrl& uri) {
    return uri.scheme().toLower() == QLatin1String("file") ? QStringLiteral("cached_file")
                                                           : QStringLiteral("network");
}

// A host gives a network path with two leading backslashes, and "/C:/books/a.pdf" becomes
// "C:\books\a.pdf". Other paths, such as "/home/a.pdf", are returned as they are, with percent
// escapes decoded.
QString digitalReaderLocalFilePath(const QUrl& uri) {
    const QString path = uri.path(QUrl::FullyDecoded);
    const bool drive = path.size() >= 4 && path[0] == QLatin1Char('/') && path[1].isLetter() &&
                       path[2] == QLatin1Char(':') && path[3] == QLatin1Char('/');
    if (!uri.host().isEmpty()) {
        QString unc = QStringLiteral("\\\\") + uri.host() + path;
        return unc.replace(QLatin1Char('/'), QLatin1Char('\\'));
    }
    if (drive)
        return path.mid(1).replace(QLatin1Char('/'), QLatin1Char('\\'));
    return path;
}

} // namespace opac
