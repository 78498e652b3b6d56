/*
 * Supplies the parts of a library card: status chip, fact chips, the week of opening hours, the
 * image with its placeholder, and shared label and button styles. The chips paint themselves, and
 * their sizeHint and paintEvent count with the same paddings, so a change to one needs the other.
 * Chips and placeholder read their colours at each paint, while labels, boxes and button styles
 * fix them when made and need rebuilding for another theme. The hours list hands a layout choice
 * down to its rows, and a row without one decides by its width. The image is requested on resize
 * and replaces the placeholder once it arrives.
 */
#include "services/library_page_parts.h"

#include "core/opac_display.h"
#include "core/opac_links.h"
#include "services/library_hours_status.h"
#include "widgets/opac_accessible.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_image_loader.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_style.h"
#include "widgets/opac_theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>

namespace opac {

namespace {

// Serves as keys of the published week and as translation keys, and sets the order of the rows,
// whatever the order in the JSON.
constexpr const char* kWeekDays[] = {"monday", "tuesday",  "wednesday", "thursday",
                                     "friday", "saturday", "sunday"};

// A rectangle with only its top corners rounded: the card clips its image to its own corners.
QPainterPath topRounded(const QRectF& rect, qreal radius) {
    QPainterPath path;
    // Radius 0 is the plain rectangle that libraryImageFallback asks for.
    if (radius <= 0) {
        path.addRect(rect);
        return path;
    }
    // The rounded shape reaches one radius below the rectangle, and the intersection cuts that
    // part off with its lower corners. For a height of 100 and radius 17 the shape ends at 117 and
    // its lower curves begin at 100, just outside.
    path.addRoundedRect(rect.adjusted(0, 0, 0, radius), radius, radius);
    QPainterPath bottom;
    bottom.addRect(rect);
    return path.intersected(bottom);
}

// A gradient with a glyph, shown for as long as there is no picture. Its scheme is looked up at
// each paint, so a repaint is enough to follow the theme.
class ImageFallback : public QWidget {
public:
    ImageFallback(qreal radius, QWidget* parent) : QWidget(parent), _radius(radius) {
        setObjectName(QStringLiteral("library-image-fallback"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const OpacColorScheme scheme = opacSchemeOf(this);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, scheme.primary);
        gradient.setColorAt(1, scheme.secondary);
        painter.fillPath(topRounded(rect(), _radius), gradient);
        opacDrawGlyph(painter, rect(), pagestyle::kLibraryBuilding, Qt::white, 54);
    }

private:
    qreal _radius;
};

} // namespace

// Mixes two sources: the system decides between 12 and 24 hours, the page's language gives the
// locale. A system format such as "HH:mm" contains an H and means 24 hours; "h:mm AP" does not.
QString formatLibraryClockTime(const QWidget* context, const QString& text) {
    const bool use24Hour = QLocale::system().timeFormat(QLocale::ShortFormat).contains(QLatin1Char('H'));
    return formatLibraryClockTime(text, QLocale(opacLanguageOf(context)), use24Hour);
}

// The comparison is exact, and any other label, the backend's own included, falls to
// hoursUnavailable.
QString libraryStatusTextKey(const QString& label) {
    if (label == QLatin1String("open"))
        return QStringLiteral("openNow");
    if (label == QLatin1String("closed"))
        return QStringLiteral("closedNow");
    if (label == QLatin1String("temporarily_closed"))
        return QStringLiteral("temporaryClosure");
    return QStringLiteral("hoursUnavailable");
}

// Status chip

LibraryStatusChip::LibraryStatusChip(QString status, QString label, QWidget* parent)
    : QWidget(parent), _status(std::move(status)), _label(std::move(label)) {
    // The chip paints its text itself, so a screen reader gets it only through this name.
    setAccessibleName(_label);
    opacSetAccessibleRole(this, QAccessible::StaticText);
    // Maximum lets the chip become narrower than its hint but not wider; paintEvent shrinks the
    // drawing to match.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

// A status that is none of the three known labels gets the muted text colour.
QColor LibraryStatusChip::foreground() const {
    const bool dark = opacIsDark(this);
    if (_status == QLatin1String("open"))
        return QColor::fromRgb(dark ? 0xFFA5D6A7 : 0xFF2E7D32);
    if (_status == QLatin1String("closed") || _status == QLatin1String("temporarily_closed"))
        return QColor::fromRgb(dark ? 0xFFEF9A9A : 0xFFC62828);
    return opacSchemeOf(this).mutedText;
}

// Groups the labels as foreground() does. A status added to only one of them would mix its own
// colour with the neutral one of the other.
QColor LibraryStatusChip::background() const {
    const bool dark = opacIsDark(this);
    if (_status == QLatin1String("open"))
        return QColor::fromRgb(dark ? 0xFF052E16 : 0xFFF0FDF4);
    if (_status == QLatin1String("closed") || _status == QLatin1String("temporarily_closed"))
        return QColor::fromRgb(dark ? 0xFF450A0A : 0xFFFEF2F2);
    return opacSchemeOf(this).surfaceContainerHighest;
}

// From the start side: padding 12, dot 10, gap 7, text, padding 12. A text 50 wide gives 91. The
// height is at least 30: bold metrics of 16 give 28, which is raised to 30.
QSize LibraryStatusChip::sizeHint() const {
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    const QFontMetrics metrics(bold);
    return {12 + 10 + 7 + metrics.horizontalAdvance(_label) + 12, qMax(30, metrics.height() + 12)};
}

// Allows the heading row to squeeze the chip down to 40 wide; the height stays.
QSize LibraryStatusChip::minimumSizeHint() const {
    return {40, sizeHint().height()};
}

void LibraryStatusChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At least 41 wide even with an empty label, so the division below is never by zero.
    const QSize natural = sizeHint();
    // Scaled down as a whole when the heading row leaves less room than it needs.
    const qreal scale = qMin<qreal>(1, qreal(width()) / natural.width());
    // Moved before scaling, so the offsets count in widget pixels. A chip of 120x30 in a width of
    // 90 is drawn at 0.75, thus 22.5 high and (30 - 22.5) / 2 = 3.75 down. Right-to-left keeps the
    // right edge in place instead of the left.
    painter.translate(layoutDirection() == Qt::RightToLeft ? width() - natural.width() * scale : 0,
                      (height() - natural.height() * scale) / 2);
    painter.scale(scale, scale);
    // From here on coordinates are those of the natural size. The half pixel centres the one-pixel
    // outline on whole pixels, inside the edge.
    const QRectF box(0.5, 0.5, natural.width() - 1, natural.height() - 1);
    const QColor fg = foreground();
    painter.setPen(QPen(fg, 1));
    painter.setBrush(background());
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Mirrored by hand, as painting ignores the layout direction. At a natural width of 91 the dot
    // starts at 69 and the text fills 12 to 62; left-to-right they start at 12 and 29.
    const qreal dotX = rtl ? natural.width() - 12 - 10 : 12;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fg);
    painter.drawEllipse(QRectF(dotX, (natural.height() - 10) / 2.0, 10, 10));
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    painter.setFont(bold);
    painter.setPen(fg);
    const QRectF text = rtl ? QRectF(12, 0, natural.width() - 12 - 29, natural.height())
                            : QRectF(29, 0, natural.width() - 29 - 12, natural.height());
    painter.drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), _label);
}

// Fact chip

LibraryFactChip::LibraryFactChip(OpacGlyph icon, QString label, QUrl link, QWidget* parent)
    : QAbstractButton(parent), _icon(icon), _link(std::move(link)) {
    // Button text treats an ampersand as a shortcut mark, so the label is escaped there. The
    // accessible name takes the label unescaped.
    setText(opacMnemonicEscaped(label));
    setAccessibleName(label);
    setToolTip(pagestyle::plainToolTip(label));
    if (_link.isEmpty()) {
        // No action, but a Tab stop: an address cut short is read whole from the chip's name.
        setFocusPolicy(Qt::TabFocus);
    } else {
        // Only a chip with a link gets the hand cursor, focus by click and an action.
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        connect(this, &QAbstractButton::clicked, this, [this] { opacLaunchUrl(_link); });
    }
}

// Padding 12, icon 17, gap 6, text, padding 12, with the text capped at 250: a text of 100 gives
// 147, one of 400 gives 297. The mnemonic flag measures the text as it is drawn, without the
// escaping.
QSize LibraryFactChip::sizeHint() const {
    const QFontMetrics metrics(font());
    return {12 + 17 + 6 + qMin(250, metrics.size(Qt::TextHideMnemonic, text()).width()) + 12,
            qMax(34, metrics.height() + 14)};
}

void LibraryFactChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const OpacColorScheme scheme = opacSchemeOf(this);
    const QColor text = palette().color(QPalette::WindowText);
    // The chip paints everything itself, so keyboard focus shows only through this border colour.
    painter.setPen(QPen(opacDrawsOwnFocus(this) ? scheme.primary : scheme.outlineVariant, 1));
    // The hover tint marks something that can be clicked, so a chip without a link stays
    // transparent.
    painter.setBrush(underMouse() && !_link.isEmpty() ? opacWithAlpha(scheme.primary, 0.08)
                                                      : QColor(Qt::transparent));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF icon = rtl ? QRectF(width() - 12 - 17, 0, 17, height()) : QRectF(12, 0, 17, height());
    opacDrawGlyph(painter, icon, _icon, scheme.primary, 17);
    // The hint's fixed parts, 47 in all, taken off the real width: a chip of 147 leaves 100 for
    // the text.
    const int available = width() - 12 - 17 - 6 - 12;
    const QRect label = rtl ? QRect(12, 0, available, height()) : QRect(12 + 17 + 6, 0, available, height());
    painter.setPen(text);
    // Both calls must know of the escaped ampersands: the flag in elidedText keeps the extra
    // character out of the measured width, the one in drawText keeps it off the screen. The cap of
    // 250 is the one in sizeHint, so a wider chip still cuts a long text.
    painter.drawText(
        label, Qt::AlignVCenter | Qt::TextHideMnemonic | (rtl ? Qt::AlignRight : Qt::AlignLeft),
        fontMetrics().elidedText(this->text(), Qt::ElideRight, qMin(250, available), Qt::TextShowMnemonic));
}

// Opening hours

QString libraryHoursText(const Json& entry, const QString& closedText) {
    // The closed flag wins over any times in the same entry.
    if (jsonFlag(entry, "closed"))
        return closedText;
    // A missing time becomes a dash of its own: "09:00" without a closing time reads "09:00 – –".
    // The times stay as published and do not pass through formatLibraryClockTime.
    auto published = [&](const char* key) {
        const Json& value = jsonMember(entry, key);
        return value.is_null() ? QStringLiteral("–") : jsonText(value);
    };
    return published("opens") + QStringLiteral(" – ") + published("closes");
}

// The same test by which LibraryOpeningHoursList picks its days, so it is true exactly when that
// list would have rows. It is stricter than hasPublishedWeeklyHours, which accepts any key.
bool hasLibraryDayEntries(const Json& weeklyHours) {
    for (const char* day : kWeekDays) {
        if (jsonMember(weeklyHours, day).is_object())
            return true;
    }
    return false;
}

// Starts side by side unless compact is true. Without a choice, the first resize decides.
LibraryOpeningHoursRow::LibraryOpeningHoursRow(const QString& dayLabel, const QString& hoursText,
                                               bool showDivider, std::optional<bool> compact, QWidget* parent)
    : QWidget(parent), _showDivider(showDivider), _compact(compact) {
    _day = new QLabel(dayLabel, this);
    _day->setObjectName(QStringLiteral("library-hours-day"));
    _day->setTextFormat(Qt::PlainText);
    _day->setWordWrap(true);
    QFont bold = _day->font();
    bold.setWeight(QFont::Bold);
    _day->setFont(bold);
    _hours = new QLabel(hoursText, this);
    _hours->setObjectName(QStringLiteral("library-hours-text"));
    // The hours can hold the backend's own text; as plain text, markup in it is shown and not
    // interpreted.
    _hours->setTextFormat(Qt::PlainText);
    _hours->setWordWrap(true);
    QFont semi = _hours->font();
    semi.setWeight(QFont::DemiBold);
    _hours->setFont(semi);
    _hours->setStyleSheet(
        QStringLiteral("color: %1;").arg(pagestyle::cssColor(opacSchemeOf(this).secondary)));
    _layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    _layout->setContentsMargins(0, 9, 0, 9);
    _layout->addWidget(_day, 1);
    _layout->addWidget(_hours, 0);
    _isCompact = !compact.value_or(false); // forces the first setCompact to lay out
    setCompact(compact.value_or(false));
}

// The choice is stored as well as applied, because resizeEvent may decide only while there is
// none. Handing the choice back takes effect at once from the present width; a width of 0 counts
// as side by side.
void LibraryOpeningHoursRow::setCompactChoice(std::optional<bool> compact) {
    _compact = compact;
    setCompact(compact.value_or(width() > 0 && width() < 260));
}

QString LibraryOpeningHoursRow::hoursText() const {
    return _hours->text();
}

// Returns early when nothing changes, so a resize that stays on one side of the limit does not
// touch the layout.
void LibraryOpeningHoursRow::setCompact(bool compact) {
    if (compact == _isCompact)
        return;
    _isCompact = compact;
    _layout->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    _layout->setSpacing(compact ? 4 : 16);
    // Places the label within the row, while the alignment set on the label itself places its
    // lines of text; a wrapped text needs both. Leading and trailing turn round by themselves in
    // right-to-left.
    _layout->setAlignment(_hours, compact ? Qt::AlignLeading : Qt::AlignTrailing | Qt::AlignVCenter);
    // Stretch works along the layout's direction: side by side it gives the day the spare width
    // and pushes the hours to the end; stacked it would spread the height, hence 0.
    _layout->setStretchFactor(_day, compact ? 0 : 1);
    _hours->setAlignment(compact ? Qt::AlignLeading : Qt::AlignTrailing | Qt::AlignVCenter);
}

int LibraryOpeningHoursRow::heightForWidth(int width) const {
    return _layout->totalHeightForWidth(width);
}

void LibraryOpeningHoursRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A fixed choice is not overruled by the width. Without one, 259 stacks the row and 260 puts
    // it side by side.
    if (!_compact)
        setCompact(event->size().width() < 260);
}

void LibraryOpeningHoursRow::paintEvent(QPaintEvent*) {
    if (!_showDivider)
        return;
    QPainter painter(this);
    painter.setPen(QPen(opacSchemeOf(this).outlineVariant, 1));
    // Half a pixel up, so the one-pixel line falls on the row's last pixels and is not cut off.
    painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

LibraryOpeningHoursList::LibraryOpeningHoursList(const Json& weeklyHours,
                                                 std::function<QString(const QString& key)> translate,
                                                 std::optional<bool> compactHours, QWidget* parent)
    : QFrame(parent) {
    const OpacColorScheme scheme = opacSchemeOf(this);
    // The selector asks for this property because QLabel is a QFrame too: with the bare type, each
    // label in the rows would get the border as well.
    setProperty("libraryHoursBox", true);
    setStyleSheet(
        QStringLiteral("QFrame[libraryHoursBox=\"true\"] { border: 1px solid %1; border-radius: 12px; }")
            .arg(pagestyle::cssColor(scheme.outlineVariant)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 4, 14, 4);
    layout->setSpacing(0);
    // The days are gathered before any row is made, so that the last one is known and gets no
    // divider: with three days listed, rows 0 and 1 have one and row 2 has none. A day whose entry
    // is missing or no object gets no row.
    QStringList days;
    for (const char* day : kWeekDays) {
        if (jsonMember(weeklyHours, day).is_object())
            days << QString::fromLatin1(day);
    }
    for (int i = 0; i < days.size(); ++i) {
        const Json& entry = jsonMember(weeklyHours, days[i].toStdString());
        auto* row = new LibraryOpeningHoursRow(translate(days[i]),
                                               libraryHoursText(entry, translate(QStringLiteral("closed"))),
                                               i + 1 < days.size(), compactHours, this);
        row->setObjectName(QStringLiteral("library-hours-row-") + days[i]);
        layout->addWidget(row);
        // Kept only to reach the rows later; the frame owns them as its children.
        _rows << row;
    }
    if (days.isEmpty())
        setMinimumHeight(24); // the box stands even when no day is listed
}

// Called by the page's ColumnFollower when the column count changes; no value lets each row decide
// by its width.
void LibraryOpeningHoursList::setCompactHours(std::optional<bool> compact) {
    for (LibraryOpeningHoursRow* row : _rows)
        row->setCompactChoice(compact);
}

// Without rows the layout has nothing to measure, and the minimum of 24 set in the constructor
// holds.
int LibraryOpeningHoursList::heightForWidth(int width) const {
    return qMax(minimumHeight(), layout()->totalHeightForWidth(width));
}

// Image

QWidget* libraryImageFallback(QWidget* context) {
    // Square corners, for places that do not clip to a card; the given widget becomes the owner.
    return new ImageFallback(0, context);
}

LibraryCardImage::LibraryCardImage(const Json& imageUrl, qreal cornerRadius, QWidget* parent)
    : QWidget(parent), _fallback(new ImageFallback(cornerRadius, this)), _radius(cornerRadius) {
    setObjectName(QStringLiteral("library-card-image"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Only an absolute web address is fetched, and never with the session's headers (the loader's
    // plain network manager).
    const QString address = jsonText(imageUrl).trimmed();
    if (pagestyle::isWebUrl(QUrl(address, QUrl::StrictMode)))
        _address = address;
}

void LibraryCardImage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _fallback->setGeometry(rect());
    if (_address.isEmpty())
        return;
    // The picture may arrive after a new render has deleted this card, so the callback holds a
    // guarded pointer and not the widget itself.
    QPointer<LibraryCardImage> self(this);
    opacLoadForWidget(this, _address, _askedFor, [self](const QPixmap& image) {
        if (!self || image.isNull())
            return; // the placeholder stays
        // The placeholder is a child and covers what this widget paints, so it must be hidden for
        // the stored image to be seen.
        self->_image = image;
        self->_fallback->hide();
        self->update();
    });
}

void LibraryCardImage::paintEvent(QPaintEvent*) {
    if (_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The same outline as the placeholder's, so the corners do not change when the picture takes
    // its place.
    painter.setClipPath(topRounded(rect(), _radius));
    opacDrawCovering(painter, QRectF(rect()), _image);
}

// Takes the page's width and removes its two margins of 20: 800 leaves 760 and gives two columns,
// 799 leaves 759 and gives one.
int libraryCardColumns(int availableWidth) {
    return qMin(availableWidth - 40, 1240) >= 760 ? 2 : 1;
}

// A pixelSize or weight of 0 or less leaves that part of the font as it is. Plain text is set
// because QLabel would otherwise guess the format and render text that looks like markup.
QLabel* libraryTextLabel(const QString& text, QWidget* parent, int pixelSize, int weight) {
    auto* label = new QLabel(opacBreakableText(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont f = label->font();
    if (pixelSize > 0)
        f.setPixelSize(pixelSize);
    if (weight > 0)
        f.setWeight(QFont::Weight(weight));
    label->setFont(f);
    return label;
}

OpacElidedText* libraryNameText(const QString& name, QWidget* parent, int pixelSize) {
    auto* label = opacElidedWithTip(name, 2, parent);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::ExtraBold);
    label->setFont(f);
    // Ignored keeps a long name from widening the heading: it takes the width that is left beside
    // the chip, and its height follows from that.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    return label;
}

QWidget* libraryIconTile(QWidget* parent) {
    auto* tile = new QLabel(parent);
    const QColor primary = opacPrimary(parent);
    tile->setFixedSize(48, 48);
    tile->setAlignment(Qt::AlignCenter);
    // Drawn for the parent's pixel ratio at this moment, to stay sharp on a dense screen.
    tile->setPixmap(opacGlyphPixmap(pagestyle::kLibraryBuilding, primary, 26, parent->devicePixelRatioF()));
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 14px;")
                            .arg(pagestyle::cssColor(opacWithAlpha(primary, 0.12))));
    return tile;
}

// Content 20 and padding 8 above and below make 36, so the radius of 18 gives fully round ends.
QString libraryFilledButtonStyle(const QWidget* context) {
    const OpacColorScheme scheme = opacSchemeOf(context);
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 18px;"
                          " min-height: 20px; padding: 8px 18px; font-weight: 600; }"
                          "QPushButton:hover { background: %3; }"
                          "QPushButton:focus { border: 2px solid %4; }")
        .arg(pagestyle::cssColor(scheme.primary), pagestyle::cssColor(scheme.onPrimary),
             pagestyle::cssColor(scheme.primary.lighter(112)), pagestyle::cssColor(scheme.onSurface));
}

// One pixel less padding makes up for the border: 20 + 2 * 7 + 2 * 1 = 36, the height of the
// filled button, so the two line up in a row.
QString libraryOutlinedButtonStyle(const QWidget* context) {
    const OpacColorScheme scheme = opacSchemeOf(context);
    return QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                          " border-radius: 18px; min-height: 20px; padding: 7px 18px; font-weight: 600; }"
                          "QPushButton:hover { background: %3; }"
                          "QPushButton:focus { border: 2px solid %1; }")
        .arg(pagestyle::cssColor(scheme.primary), pagestyle::cssColor(scheme.outline),
             pagestyle::cssColor(opacWithAlpha(scheme.primary, 0.08)));
}

} // namespace opac
