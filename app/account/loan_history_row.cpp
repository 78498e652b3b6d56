#include "account/loan_history_row.h"

#include "catalog/book_components.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_image_loader.h"
#include "widgets/opac_shared_fonts.h"
#include "widgets/opac_theme.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

namespace opac {

namespace {

// The row's padding, the cover's box and the gap between it and the texts.
constexpr int kPadX = 14;
constexpr int kPadY = 12;
constexpr int kCoverBox = 60;
constexpr QSize kThumbnail(46, 62);
constexpr int kGap = 16;
// The chip: at most this much text, padded, and at least this much left of the title's line.
constexpr int kChipTextMax = 220;
constexpr int kChipPadX = 8;
constexpr int kChipPadY = 1;
constexpr int kChipRadius = 8;
constexpr int kChipGap = 8;
constexpr int kTitleMin = 96;
// Between the title and the authors, the texts and the dates, and the dates themselves.
constexpr int kLineGap = 4;
constexpr int kFactsGap = 8;
constexpr int kFactGapX = 18;
constexpr int kFactGapY = 4;
// The width a row is laid out for before it has one.
constexpr int kHintWidth = 600;

// A text's width on one line; -1 when it is too long to be worth measuring whole (a title of
// thousands of characters) or breaks its line.
int oneLineWidth(const QString& text, const QFontMetrics& metrics) {
    constexpr qsizetype kLongest = 200;
    if (text.size() > kLongest || text.contains(QLatin1Char('\n')) || text.contains(QChar::LineSeparator))
        return -1;
    return metrics.horizontalAdvance(text);
}

// `text` over at most `maxLines` lines of `width`, as it is when its one-line width fits, and the
// width of each line.
QStringList linesOf(const QString& text, int oneLine, const QFont& font, int width, int maxLines,
                    QList<int>& widths) {
    widths.clear();
    if (text.isEmpty() || width <= 0)
        return {};
    if (oneLine >= 0 && oneLine <= width) {
        widths << oneLine;
        return {text};
    }
    const QStringList lines = opacElideLines(text, font, width, maxLines).lines;
    const QFontMetrics metrics(font);
    for (const QString& line : lines)
        widths << qMin(width, metrics.horizontalAdvance(line));
    return lines;
}

int textLeft() {
    return kPadX + kCoverBox + kGap;
}

int columnWidth(int width) {
    return qMax(0, width - textLeft() - kPadX);
}

} // namespace

struct OpacLoanHistoryRow::Fonts {
    QFont title;
    QFont text;
    int titleLine = 0;
    int textLine = 0;
    int textHeight = 0;
    int titleAscent = 0;
    int textAscent = 0;
};

OpacLoanHistoryRow::OpacLoanHistoryRow(OpacLoanHistoryEntry entry, QWidget* parent)
    : OpacAccountRecordSurface(parent), _entry(std::move(entry)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(_entry.title);
    QStringList parts;
    for (const QString& part : QStringList{_entry.authors, _entry.identifier} + _entry.facts) {
        if (!part.isEmpty())
            parts << part;
    }
    setAccessibleDescription(parts.join(QStringLiteral(" · ")));
    opacFollowTheme(this, [this] { update(); });
}

OpacLoanHistoryRow::~OpacLoanHistoryRow() = default;

const OpacLoanHistoryRow::Fonts& OpacLoanHistoryRow::fonts() const {
    if (!_fonts) {
        _fonts = opacSharedFonts<Fonts>(font(), [this](Fonts& made) {
            made.text = font();
            made.title = font();
            made.title.setWeight(QFont::Bold);
            made.titleLine = QFontMetrics(made.title).lineSpacing();
            made.textLine = QFontMetrics(made.text).lineSpacing();
            made.textHeight = QFontMetrics(made.text).height();
            made.titleAscent = QFontMetrics(made.title).ascent();
            made.textAscent = QFontMetrics(made.text).ascent();
        });
    }
    return *_fonts;
}

const OpacLoanHistoryRow::Natural& OpacLoanHistoryRow::natural() const {
    if (!_natural.measured) {
        const Fonts& f = fonts();
        const QFontMetrics metrics(f.text);
        _natural.measured = true;
        _natural.title = oneLineWidth(_entry.title, QFontMetrics(f.title));
        _natural.authors = oneLineWidth(_entry.authors, metrics);
        _natural.identifier = oneLineWidth(_entry.identifier, metrics);
        _natural.facts.clear();
        for (const QString& fact : _entry.facts)
            _natural.facts << oneLineWidth(fact, metrics);
    }
    return _natural;
}

const OpacLoanHistoryRow::Layout& OpacLoanHistoryRow::layoutFor(int width) const {
    for (const Layout& kept : _layouts) {
        if (kept.width == width)
            return kept;
    }
    const Fonts& f = fonts();
    const Natural& n = natural();
    const QFontMetrics metrics(f.text);
    const int left = textLeft();
    const int column = columnWidth(width);
    Layout made;
    made.width = width;
    // A bounded chip at the end of the title's line: an identifier of any length leaves the title
    // its room.
    int chipWidth = 0;
    const int chipRoom = qMin(kChipTextMax, column - kChipGap - kTitleMin - 2 * kChipPadX);
    if (!_entry.identifier.isEmpty() && chipRoom > 0) {
        const bool fits = n.identifier >= 0 && n.identifier <= chipRoom;
        made.chipText =
            fits ? _entry.identifier : metrics.elidedText(_entry.identifier, Qt::ElideRight, chipRoom);
        if (!made.chipText.isEmpty()) {
            chipWidth = (fits ? n.identifier : metrics.horizontalAdvance(made.chipText)) + 2 * kChipPadX;
            made.chip = QRect(left + column - chipWidth, kPadY, chipWidth, f.textHeight + 2 * kChipPadY);
        }
    }
    made.titleWidth = qMax(0, column - (chipWidth > 0 ? chipWidth + kChipGap : 0));
    made.titleLines = linesOf(_entry.title, n.title, f.title, made.titleWidth, 2, made.titleWidths);
    int y = kPadY + qMax(int(made.titleLines.size()) * f.titleLine, made.chip.height());
    made.authorLines = linesOf(_entry.authors, n.authors, f.text, column, 2, made.authorWidths);
    if (!made.authorLines.isEmpty()) {
        y += kLineGap;
        made.authorsTop = y;
        y += int(made.authorLines.size()) * f.textLine;
    }
    y += kFactsGap;
    // The dates flow from the start edge and wrap as a whole; one wider than the row is cut.
    int x = 0;
    int top = y;
    int bottom = y;
    for (qsizetype i = 0; i < _entry.facts.size(); ++i) {
        const QString& fact = _entry.facts[i];
        const bool fits = n.facts[i] >= 0 && n.facts[i] <= column;
        const QString shown = fits ? fact : metrics.elidedText(fact, Qt::ElideRight, column);
        const int w = fits ? n.facts[i] : qMin(column, metrics.horizontalAdvance(shown));
        if (x > 0 && x + w > column) {
            x = 0;
            top = bottom + kFactGapY;
        }
        made.facts << shown;
        made.factRects << QRect(left + x, top, w, f.textHeight);
        x += w + kFactGapX;
        bottom = top + f.textHeight;
    }
    made.height = qMax(kPadY + kThumbnail.height(), bottom) + kPadY;
    Layout& slot = _layouts[size_t(_nextLayout)];
    _nextLayout = (_nextLayout + 1) % int(_layouts.size());
    slot = std::move(made);
    return slot;
}

void OpacLoanHistoryRow::forgetLayouts() {
    _layouts.fill({});
    _natural = {};
}

int OpacLoanHistoryRow::heightForWidth(int width) const {
    return layoutFor(width).height;
}

QSize OpacLoanHistoryRow::sizeHint() const {
    const int width = testAttribute(Qt::WA_Resized) ? this->width() : kHintWidth;
    const QSize hint(width, heightForWidth(width));
    const_cast<OpacLoanHistoryRow*>(this)->_hintHeight = hint.height();
    return hint;
}

QSize OpacLoanHistoryRow::minimumSizeHint() const {
    // Texts are cut to any width; the lines needed at the current one, so that layouts that do not
    // ask for the height for a width still give every line its room.
    return {textLeft() + kTitleMin + kPadX, sizeHint().height()};
}

QRect OpacLoanHistoryRow::thumbnailRect() const {
    const QRect logical(QPoint(kPadX + (kCoverBox - kThumbnail.width()) / 2, kPadY), kThumbnail);
    return QStyle::visualRect(layoutDirection(), rect(), logical);
}

void OpacLoanHistoryRow::showEvent(QShowEvent* event) {
    OpacAccountRecordSurface::showEvent(event);
    if (_entry.coverUrl.isEmpty())
        return;
    opacLoadForWidget(this, _entry.coverUrl, kThumbnail * devicePixelRatioF(), _loadedFor,
                      [this](const QPixmap& image) {
                          _image = image;
                          update(thumbnailRect()); // the texts stay as they are
                      });
}

void OpacLoanHistoryRow::resizeEvent(QResizeEvent* event) {
    OpacAccountRecordSurface::resizeEvent(event);
    // Layouts that place the row by its size hint learn its new height.
    if (_hintHeight >= 0 && heightForWidth(width()) != _hintHeight)
        updateGeometry();
}

void OpacLoanHistoryRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        _fonts.reset();
        forgetLayouts();
        updateGeometry();
    }
    if (event->type() == QEvent::LayoutDirectionChange)
        update();
    OpacAccountRecordSurface::changeEvent(event);
}

void OpacLoanHistoryRow::paintEvent(QPaintEvent* event) {
    OpacAccountRecordSurface::paintEvent(event); // the surface and its highlight
    const Fonts& f = fonts();
    const Layout& layout = layoutFor(width());
    const OpacColorScheme scheme = opacSchemeOf(this);
    const Qt::LayoutDirection direction = layoutDirection();
    const auto visual = [&](const QRect& logical) { return QStyle::visualRect(direction, rect(), logical); };
    const bool rtl = direction == Qt::RightToLeft;
    const QRegion& dirty = event->region();
    QPainter painter(this);
    // Texts take the row's direction as their paragraph's, as the labels of the page do.
    painter.setLayoutDirection(direction);
    if (dirty.intersects(thumbnailRect()))
        opacDrawCoverThumbnail(painter, QRectF(thumbnailRect()), _image, scheme);
    // Each text at the layout's start edge, whatever its own direction (as the page's labels), drawn
    // on its baseline: the lines are laid out already.
    const auto drawLine = [&](const QRect& logical, int textWidth, int ascent, const QString& text) {
        const QRect box = visual(logical);
        if (!dirty.intersects(box))
            return;
        const int x = rtl ? box.right() + 1 - textWidth : box.left();
        painter.drawText(QPoint(x, box.top() + ascent), text);
    };
    const auto drawLines = [&](const QStringList& lines, const QList<int>& widths, const QFont& font,
                               int step, int ascent, const QColor& color, int top, int width) {
        if (lines.isEmpty())
            return;
        painter.setFont(font);
        painter.setPen(color);
        const int lead = ascent + (step - QFontMetrics(font).height()) / 2;
        for (qsizetype i = 0; i < lines.size(); ++i)
            drawLine(QRect(textLeft(), top + int(i) * step, width, step), widths[i], lead, lines[i]);
    };
    drawLines(layout.titleLines, layout.titleWidths, f.title, f.titleLine, f.titleAscent, scheme.onSurface,
              kPadY, layout.titleWidth);
    drawLines(layout.authorLines, layout.authorWidths, f.text, f.textLine, f.textAscent, scheme.mutedText,
              layout.authorsTop, columnWidth(width()));
    painter.setFont(f.text);
    if (!layout.chip.isEmpty() && dirty.intersects(visual(layout.chip))) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(scheme.secondaryContainer);
        painter.drawRoundedRect(QRectF(visual(layout.chip)), kChipRadius, kChipRadius);
        painter.restore();
        painter.setPen(scheme.onSecondaryContainer);
        const QRect text = layout.chip.adjusted(kChipPadX, kChipPadY, -kChipPadX, -kChipPadY);
        drawLine(text, text.width(), f.textAscent, layout.chipText);
    }
    painter.setPen(scheme.onSurface);
    for (qsizetype i = 0; i < layout.facts.size(); ++i)
        drawLine(layout.factRects[i], layout.factRects[i].width(), f.textAscent, layout.facts[i]);
}

} // namespace opac
