#include "widgets/opac_elided_text.h"

#include "widgets/opac_accessible.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_theme.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>

namespace opac {

namespace {

QString withoutTrailingSpace(QString line) {
    while (!line.isEmpty() && line.back().isSpace())
        line.chop(1);
    return line;
}

} // namespace

OpacElidedLines opacElideLines(const QString& whole, const QFont& font, int width, int maxLines) {
    OpacElidedLines result;
    if (whole.isEmpty() || width <= 0)
        return result;
    maxLines = qMax(1, maxLines);
    const QFontMetrics metrics(font);
    // Shaping costs per character, and a reply can bring a text of thousands: a text longer than its
    // lines could hold is cut first, past the most characters that fit (no glyph of a text font is
    // narrower than an eighth of its height, bar zero-width ones), and ends in an ellipsis, which the
    // eliding below keeps or replaces by its own.
    const qsizetype fits = qsizetype(maxLines) * (width / qMax(1, metrics.height() / 8) + 1);
    const bool shortened = whole.size() > fits;
    QString source = whole;
    if (shortened) {
        // Never between the halves of a surrogate pair.
        source = whole.left(whole.at(fits - 1).isHighSurrogate() ? fits - 1 : fits) + QChar(0x2026);
    }
    if (maxLines == 1) {
        // One line needs no line breaking: the text, on one line, cut where it does not fit.
        QString line = source;
        const bool broken = line.contains(QLatin1Char('\n')) || line.contains(QChar::LineSeparator);
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        line.replace(QChar::LineSeparator, QLatin1Char(' '));
        const QString cut = metrics.elidedText(line, Qt::ElideRight, width);
        result.elided = broken || shortened || cut != line;
        result.lines << withoutTrailingSpace(cut);
        return result;
    }
    QString text = source;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(false);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (result.lines.size() + 1 == maxLines) {
            // The last line takes the rest of the text, elided when it does not fit.
            QString rest = text.mid(line.textStart());
            const bool more = layout.createLine().isValid() || rest.contains(QChar::LineSeparator);
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            const QString cut = metrics.elidedText(rest, Qt::ElideRight, width);
            result.elided = more || shortened || cut != rest;
            result.lines << withoutTrailingSpace(result.elided ? cut : rest);
            break;
        }
        result.lines << withoutTrailingSpace(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return result;
}

QString opacBreakableText(const QString& text) {
    constexpr int kLongestRun = 24;
    QString out;
    int run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool breaks = c.isSpace() || c == QChar(0x200B) || c == QLatin1Char('-');
        run = breaks ? 0 : run + 1;
        // Never between the halves of a surrogate pair.
        if (run > kLongestRun && !c.isLowSurrogate() && !c.isMark()) {
            if (out.isNull())
                out = text.left(i);
            out += QChar(0x200B);
            run = 1;
        }
        if (!out.isNull())
            out += c;
    }
    return out.isNull() ? text : out;
}

QPixmap opacRenderLines(const QStringList& lines, const QFont& font, const QColor& color, QSize size,
                        qreal ratio, Qt::Alignment horizontal) {
    QPixmap picture(size * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter text(&picture);
    text.setPen(color);
    text.setFont(font);
    const int step = QFontMetrics(font).lineSpacing();
    // Lines are stacked from the top; a taller picture leaves the room under them empty.
    int y = 0;
    for (const QString& line : lines) {
        text.drawText(QRect(0, y, size.width(), step),
                      int(horizontal | Qt::AlignVCenter) | Qt::TextSingleLine, line);
        y += step;
    }
    return picture;
}

OpacElidedText* opacElidedWithTip(const QString& text, int maxLines, QWidget* parent) {
    auto* label = new OpacElidedText(text, maxLines, parent);
    label->setWholeTextTip(true);
    return label;
}

OpacElidedText::OpacElidedText(int maxLines, QWidget* parent) : OpacElidedText(QString(), maxLines, parent) {}

OpacElidedText::OpacElidedText(const QString& text, int maxLines, QWidget* parent)
    : QWidget(parent), _text(text), _maxLines(qMax(1, maxLines)) {
    // A text, read as a label is (not as an empty frame with a name).
    static const bool announced = [] {
        opacSetAccessibleClassRole(staticMetaObject, QAccessible::StaticText);
        return true;
    }();
    Q_UNUSED(announced);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text);
}

void OpacElidedText::setText(const QString& text) {
    if (text == _text)
        return;
    _text = text;
    setAccessibleName(text);
    invalidate();
}

void OpacElidedText::setMaxLines(int lines) {
    _maxLines = qMax(1, lines);
    invalidate();
}

void OpacElidedText::setAlignment(Qt::Alignment alignment) {
    _alignment = alignment;
    update();
}

void OpacElidedText::setColor(const QColor& color) {
    _color = color;
    update();
}

void OpacElidedText::setMuted(bool muted) {
    _muted = muted;
    update();
}

void OpacElidedText::invalidate() {
    _cached.fill({});
    _rendered = QPixmap();
    updateGeometry();
    update();
}

OpacElidedText::Layout OpacElidedText::layoutFor(int width) const {
    // No lines without text or room; such a width (a first resize's old one is -1) keeps no slot.
    if (_text.isEmpty() || width <= 0)
        return {};
    for (const CachedLayout& cached : _cached)
        if (cached.width == width)
            return cached.layout;
    Layout result = opacElideLines(_text, font(), width, _maxLines);
    _cached[size_t(_nextCached)] = {width, result};
    _nextCached = (_nextCached + 1) % int(_cached.size());
    return result;
}

QStringList OpacElidedText::visibleLines() const {
    return layoutFor(width()).lines;
}

bool OpacElidedText::isElided() const {
    return layoutFor(width()).elided;
}

int OpacElidedText::heightForWidth(int width) const {
    // One line at most: any text at any width takes exactly one, without laying it out.
    if (_maxLines == 1)
        return _text.isEmpty() || width <= 0 ? 0 : fontMetrics().lineSpacing();
    const int lines = int(layoutFor(width).lines.size());
    return lines * fontMetrics().lineSpacing();
}

int OpacElidedText::hintWidth() const {
    // Once laid out, the hint is the height at the width given; before, at the natural width.
    if (testAttribute(Qt::WA_Resized) || testAttribute(Qt::WA_WState_Polished))
        if (width() > 0)
            return width();
    // With a character to spare: shaped text (Arabic) can lay out a little wider than its advance,
    // and a short title asked for its own width broke onto a second line.
    const QFontMetrics metrics(font());
    const int natural =
        metrics.horizontalAdvance(_text.section(QLatin1Char('\n'), 0, 0)) + metrics.averageCharWidth();
    return qMax(1, qMin(natural, 320));
}

QSize OpacElidedText::sizeHint() const {
    const int w = hintWidth();
    return {w, _text.isEmpty() ? 0 : qMax(fontMetrics().lineSpacing(), heightForWidth(w))};
}

QSize OpacElidedText::minimumSizeHint() const {
    // The lines needed at the current width, so that layouts that do not ask for the height for a
    // width still give every line its room.
    return {0, _text.isEmpty() ? 0 : qMax(fontMetrics().lineSpacing(), heightForWidth(hintWidth()))};
}

void OpacElidedText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->oldSize().width() != width() &&
        heightForWidth(event->oldSize().width()) != heightForWidth(width()))
        updateGeometry();
}

void OpacElidedText::paintEvent(QPaintEvent*) {
    const Layout layout = layoutFor(width());
    if (layout.lines.isEmpty())
        return;
    // The theme's text colour unless one is set: palettes beneath a style sheet are the application's.
    const QColor color = _color.isValid() ? _color
                         : _muted         ? opacSchemeOf(this).mutedText
                                          : opacSchemeOf(this).onSurface;
    const Qt::Alignment horizontal =
        QStyle::visualAlignment(layoutDirection(), _alignment & Qt::AlignHorizontal_Mask);
    const qreal ratio = devicePixelRatioF();
    if (_rendered.isNull() || _rendered.size() != size() * ratio || _rendered.devicePixelRatio() != ratio ||
        _renderedColor != color || _renderedAlignment != horizontal ||
        _renderedDirection != layoutDirection()) {
        _rendered = opacRenderLines(layout.lines, font(), color, size(), ratio, horizontal);
        _renderedColor = color;
        _renderedAlignment = horizontal;
        _renderedDirection = layoutDirection();
    }
    QPainter(this).drawPixmap(0, 0, _rendered);
}

bool OpacElidedText::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && _wholeTextTip && toolTip().isEmpty()) {
        if (isElided())
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), pagestyle::plainToolTip(_text),
                               this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void OpacElidedText::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange)
        invalidate();
    else if (event->type() == QEvent::StyleChange)
        _rendered = QPixmap();
    QWidget::changeEvent(event);
}

} // namespace opac
