#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <optional>

// The document reader's arithmetic: book spreads and their strip, the continuous page column, the
// visible widths, the page-turn math, the zoom presets and steps, the scroll track and the source of
// a content URI. Zoom 1 is one PDF point per logical pixel, the unit of every rectangle here.
namespace opac {

// A spread of 1-based pages (start <= end); (0, 0) for a document without pages.
struct PdfBookSpread {
    int start = 0;
    int end = 0;
    bool single() const { return start == end; }
    bool operator==(const PdfBookSpread&) const = default;
};

// Page 1 stands alone as the cover, then (2, 3), (4, 5) ...; an even count leaves the last page alone.
PdfBookSpread pdfBookSpreadForPage(int page, int pageCount);
// The first page of the spread a move by `direction` (+1, -1, 0) from `page`'s spread reaches.
int pdfBookSpreadTarget(int page, int direction, int pageCount);
// Spread number of `page` in the strip (0 is the cover).
int pdfBookSpreadIndex(int page, int pageCount);

struct PdfBookSpreadLayout {
    QList<QRectF> pageRects;   // by page number - 1
    QList<QRectF> spreadRects; // in reading order; empty for the continuous column
    QSizeF documentSize;
};

inline constexpr double kPdfPageMargin = 8; // around and between pages
inline constexpr double kPdfSpreadGap = 16; // between two spreads
inline constexpr double kPdfFacingGap = 4;  // between the two pages of a spread

// The spreads side by side in one horizontal strip, each centred in a box as wide as the widest.
PdfBookSpreadLayout layoutPdfBookSpreads(const QList<QSizeF>& sizes);
// The continuous layout: the pages one below the other, centred, with the page margin around and
// between them.
PdfBookSpreadLayout layoutPdfPageColumn(const QList<QSizeF>& sizes);

// The width of a spread's strip that shows in a view of `size` at `zoom` (none: fit whole page when
// `fitWholePage`, else fit width), never wider than the view.
double pdfBookSpreadViewportWidth(QSizeF size, QRectF spreadRect, bool fitWholePage,
                                  std::optional<double> zoom);

// Page-turn math; t is clamped to 0..1, sign is -1 forward and +1 backward.
double pdfPageTurnSheetScale(double t);
double pdfPageTurnAngle(int sign, double t); // radians
double pdfPageTurnHorizontalOffset(int sign, bool fromSingle, bool toSingle, double t, double leafWidth);

// Where the leaves of a turn come from, in the pixels of the two snapshots.
struct PdfTurnGeometry {
    double leafWidth = 0;   // L
    double fromLeafX = 0;   // the turning leaf of the from image
    double restingX = 0;    // the page of the from image that stays
    double toLeafX = 0;     // the leaf of the to image
    double toLeafWidth = 0; // M
    double fromVisible = 0; // f
    double toVisible = 0;   // g
};
PdfTurnGeometry pdfTurnGeometry(double fromImageWidth, double fromClipWidth, bool fromSingle,
                                double toImageWidth, double toClipWidth, bool toSingle, bool forward);

// Zoom presets and modes, in menu order.
enum class PdfScaleMode {
    fitWidth,
    fitPage,
    percent50,
    percent75,
    percent100,
    percent125,
    percent150,
    percent200,
    percent300,
    percent400,
    percent600,
    percent800,
    percent1200,
    percent1600,
    percent2400,
};
inline constexpr int kPdfScaleModeCount = 15;
inline constexpr double kPdfMinZoom = 0.1;
inline constexpr double kPdfMaxZoom = 24;
PdfScaleMode pdfScaleModeAt(int index);
std::optional<double> pdfScaleFor(PdfScaleMode mode);
// "50%" ... for the presets; empty for the two fit modes (their labels are texts of the tables).
QString pdfPresetLabel(PdfScaleMode mode);
// The preset a zoom step from `zoom` reaches, or none when there is nothing further that way.
std::optional<PdfScaleMode> pdfScaleStep(double zoom, int direction);
// "137%".
QString pdfZoomPercentText(double zoom);

// The fraction of the document a press at `y` on the scroll track asks for.
double pdfScrollTrackFraction(double y, double viewportHeight);

// "4–5 / 120" (en dash) or "7 / 120"; the part before " / " is what the page pill stresses.
QString pdfPageRangeText(const PdfBookSpread& spread);
QString pdfPageRangeLabel(const PdfBookSpread& spread, int pageCount);

// "cached_file" for a file URI, else "network".
QString digitalReaderSourceKind(const QUrl& uri);
// The local path of a file URI: Windows rules when it has a host or a drive letter, else plain.
QString digitalReaderLocalFilePath(const QUrl& uri);

} // namespace opac
