/*
 * Draws and arranges the small widgets of the booking page, taking their colours from the current
 * theme when they paint or restyle. The step indicator passes its state down to four cells, which
 * paint themselves and fade between fills. The indicator and the wrapping container place their
 * children by hand, so the height they report for a width and the geometry they apply have to come
 * from the same arithmetic. The other widgets leave placing to Qt layouts or paint their content
 * directly.
 */
#include "services/reading_room_widgets.h"

#include "core/opac_display.h"
#include "core/opac_strings.h"
#include "widgets/opac_accessible.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_style.h"
#include "widgets/opac_theme.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace opac {

QColor readingRoomPrimaryContainer(const QWidget* context, qreal opacity) {
    // The primary colour goes into the surface with a weight of 0.32 in the dark scheme and 0.16
    // in the light one. The opacity is applied last, so a caller such as the empty box can ask for
    // a fainter version of the same tint.
    const OpacColorScheme scheme = opacColorScheme(opacIsDark(context));
    return opacWithAlpha(opacBlend(opacPrimary(context), scheme.dark ? 0.32 : 0.16, scheme.surface), opacity);
}

OpacEmpty::OpacEmpty(const QString& message, OpacGlyph icon, QWidget* parent) : QFrame(parent), _glyph(icon) {
    setMinimumHeight(116);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);
    layout->addStretch();
    _icon = new QLabel(this);
    _icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(_icon);
    _message = new QLabel(message, this);
    _message->setObjectName(QStringLiteral("opac-empty-message"));
    _message->setTextFormat(Qt::PlainText);
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    QFont font = _message->font();
    font.setBold(true);
    _message->setFont(font);
    layout->addWidget(_message);
    layout->addStretch();
    // The colour is handed over as a function of this widget, not as a fixed value, because it
    // depends on the theme.
    opacSetThemedPixmap(
        _icon, _glyph, [this] { return opacPrimary(this); }, 30);
}

void OpacEmpty::setMessage(const QString& message) {
    _message->setText(message);
}

QString OpacEmpty::message() const {
    return _message->text();
}

void OpacEmpty::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The inset of half a pixel puts the centre of the 1 pixel pen in the middle of the outermost
    // pixels, so the border is neither clipped nor smeared over two rows.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(path, readingRoomPrimaryContainer(this, 0.35));
    painter.setPen(QPen(opacColorScheme(opacIsDark(this)).outlineVariant, 1));
    painter.drawPath(path);
}

// One step: a circle with a check or the number above the label.
class ReadingRoomStepCell : public QWidget {
public:
    ReadingRoomStepCell(int number, QWidget* parent) : QWidget(parent), _number(number) {
        opacSetAccessibleRole(this, QAccessible::ListItem);
        _fade = new QVariantAnimation(this);
        _fade->setDuration(180);
        _fade->setStartValue(0.0);
        _fade->setEndValue(1.0);
        // The animation only supplies a progress from 0 to 1 and asks for repaints; paintEvent
        // turns the progress into a colour. The empty qOverload picks the update() without
        // parameters.
        connect(_fade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }
    void setStep(const QString& label, bool done, bool current) {
        // Compared before the fields are overwritten. A new label alone, as after a switch of
        // language, repaints without a fade.
        const bool changed = done != _done || current != _current;
        _label = label;
        _done = done;
        _current = current;
        setAccessibleName(QString::number(_number) + QStringLiteral(". ") + label);
        opacSetAccessibleSelected(this, current);
        setProperty("done", done);
        setProperty("current", current);
        // A hidden cell skips the fade and shows its new state at once when it appears. The fade
        // starts from the fill last painted, so a change in the middle of a fade goes on from the
        // colour on screen. Without the stop, start would do nothing on a running animation.
        if (changed && isVisible()) {
            _from = _shownFill;
            _fade->stop();
            _fade->start();
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const OpacColorScheme scheme = opacColorScheme(opacIsDark(this));
        const QColor primary = opacPrimary(this);
        const bool active = _done || _current;
        // Done wins over current, so a cell that is given both is painted as done.
        const QColor target = _done ? primary : _current ? readingRoomPrimaryContainer(this) : scheme.surface;
        const qreal t =
            _fade->state() == QAbstractAnimation::Running ? _fade->currentValue().toDouble() : 1.0;
        // Without a valid starting colour, which is the case until a fade has begun from a painted
        // fill, the target is used directly. The result is remembered as the start of the next
        // fade.
        const QColor fill = _from.isValid() && t < 1.0 ? blend(_from, target, t) : target;
        _shownFill = fill;
        const QColor accent = active ? primary : scheme.mutedText;
        // The circle and up to two lines of label, centred in the cell.
        QFont labelFont = font();
        labelFont.setPixelSize(13);
        // The block is 44 for the circle and its gap plus two lines of text, whether or not the
        // label needs both, so the circles of all cells stay level. With a height of 100 and lines
        // of 16 the block is 76 and top is 12: the circle spans 14 to 50 and the label starts at
        // 56. A cell that is too low starts at 0.
        const int top = qMax(0, (height() - (44 + 2 * QFontMetrics(labelFont).height())) / 2);
        const QRectF circle(width() / 2.0 - 18, top + 2, 36, 36);
        painter.setPen(QPen(active ? primary : scheme.outlineVariant, 2));
        painter.setBrush(fill);
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
        if (_done) {
            opacDrawGlyph(painter, circle, OpacGlyph::Check, scheme.onPrimary, 20);
        } else {
            QFont number = font();
            number.setBold(true);
            number.setPixelSize(15);
            painter.setFont(number);
            painter.setPen(accent);
            painter.drawText(circle, Qt::AlignCenter, QString::number(_number));
        }
        QFont text = font();
        text.setPixelSize(13);
        text.setWeight(active ? QFont::DemiBold : QFont::Normal);
        painter.setFont(text);
        painter.setPen(active ? primary : scheme.mutedText);
        const QFontMetrics metrics(text);
        const QRect area(2, top + 44, width() - 4, height() - top - 44);
        // At most two lines; the second is cut with an ellipsis.
        QStringList lines;
        QString rest = _label;
        while (!rest.isEmpty() && lines.size() < 2) {
            int fit = rest.size();
            // Shrinks the line to the previous space, or by one character where no space is left,
            // until it fits. "Choose a seat" is tried with 13 characters, then 8 ("Choose a"),
            // then 6 ("Choose"). At least one character is taken, so the outer loop moves on even
            // in a very narrow cell.
            while (fit > 1 && metrics.horizontalAdvance(rest.left(fit)) > area.width())
                fit = rest.lastIndexOf(u' ', fit - 1) > 0 ? rest.lastIndexOf(u' ', fit - 1) : fit - 1;
            if (lines.size() == 1 && fit < rest.size()) {
                // The whole remainder is elided, not just the part that fitted, because the
                // ellipsis has to show that text was left out.
                lines << metrics.elidedText(rest, Qt::ElideRight, area.width());
                break;
            }
            lines << rest.left(fit).trimmed();
            rest = rest.mid(fit).trimmed();
        }
        int y = area.top();
        for (const QString& line : lines) {
            painter.drawText(QRect(area.left(), y, area.width(), metrics.height()), Qt::AlignHCenter, line);
            y += metrics.height();
        }
    }

private:
    // Interpolates each channel in a straight line, alpha included: an alpha of 0.2 going to 0.6
    // is 0.4 at t = 0.5.
    static QColor blend(QColor a, QColor b, qreal t) {
        return QColor::fromRgbF(
            a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
    }
    int _number;
    QString _label;
    bool _done = false;
    bool _current = false;
    QVariantAnimation* _fade;
    // The fill a fade starts from; invalid until the first fade.
    QColor _from;
    // The fill painted last, which may be a colour halfway through a fade.
    QColor _shownFill;
};

ReadingRoomSteps::ReadingRoomSteps(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("reading-room-progress-steps"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The cells are numbered from 1 for display but stored from 0, and setState and place rely on
    // there being four.
    for (int i = 1; i <= 4; ++i) {
        auto* cell = new ReadingRoomStepCell(i, this);
        cell->setObjectName(QStringLiteral("reading-room-step-%1").arg(i));
        _cells << cell;
    }
    opacSetAccessibleRole(this, QAccessible::List);
}

void ReadingRoomSteps::setState(const QString& languageCode, bool hasRoom, bool hasSlot, bool hasPosition) {
    setAccessibleName(OpacStrings::get(languageCode, QStringLiteral("readingRoomSteps")));
    const QString keys[] = {QStringLiteral("readingRoomChooseRoom"), QStringLiteral("readingRoomChooseTime"),
                            QStringLiteral("readingRoomChooseSeat"), QStringLiteral("readingRoomConfirm")};
    // The three arrays run in parallel, one entry for each step. With a room but no time, step 1
    // is done and step 2 is current. Just one step is current as long as each choice implies the
    // ones before it, so a caller that drops the room must drop the time and seat too. The last
    // step is never done, only current.
    const bool done[] = {hasRoom, hasSlot, hasPosition, false};
    const bool current[] = {!hasRoom, hasRoom && !hasSlot, hasSlot && !hasPosition, hasPosition};
    for (int i = 0; i < 4; ++i)
        _cells[i]->setStep(OpacStrings::get(languageCode, keys[i]), done[i], current[i]);
}

int ReadingRoomSteps::columns() const {
    // The limit of 520 is repeated in heightForWidth, which is asked about widths the widget does
    // not have yet. Both must change together, or the height reserved will not match the rows
    // placed.
    return width() >= 520 ? 4 : 2;
}

namespace {
constexpr int kStepGap = 10;
int cellHeight(int width, int columns) {
    // The gaps are taken off before the width is shared out, and the height follows from a fixed
    // ratio. 600 in four columns gives cells 142 wide and 78 high; 400 in two columns gives 195
    // wide and 81 high.
    const int cellWidth = (width - kStepGap * (columns - 1)) / columns;
    return int(cellWidth / (columns == 4 ? 1.8 : 2.4));
}
} // namespace

int ReadingRoomSteps::heightForWidth(int width) const {
    const int columns = width >= 520 ? 4 : 2;
    const int rows = 4 / columns;
    // Rows are at least 64 high, the same minimum as in place. A width of 400 needs two rows of 81
    // and one gap, 172 in all.
    return qMax(64, cellHeight(width, columns)) * rows + kStepGap * (rows - 1);
}

QSize ReadingRoomSteps::sizeHint() const {
    return {600, heightForWidth(600)};
}

void ReadingRoomSteps::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void ReadingRoomSteps::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The steps run along the reading direction, also after a switch of the language.
    if (event->type() == QEvent::LayoutDirectionChange)
        place();
}

// Sets the cells' geometry by hand, filling row by row. At a width of 400 the fourth cell lands in
// column 1, row 1, at x = 205 and y = 91. Right to left mirrors x only: at 600 the first cell
// moves from 0 to 458.
void ReadingRoomSteps::place() {
    const int columns = this->columns();
    const int cellWidth = (width() - kStepGap * (columns - 1)) / columns;
    const int height = qMax(64, cellHeight(width(), columns));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < 4; ++i) {
        const int column = i % columns;
        const int row = i / columns;
        const int x = column * (cellWidth + kStepGap);
        _cells[i]->setGeometry(rtl ? width() - x - cellWidth : x, row * (height + kStepGap), cellWidth,
                               height);
    }
}

ReadingRoomCancellationWarning::ReadingRoomCancellationWarning(const QString& message, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("reading-room-cancellation-warning"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    _icon = new QLabel(this);
    _text = new QLabel(this);
    _text->setObjectName(QStringLiteral("reading-room-cancellation-warning-text"));
    _text->setTextFormat(Qt::PlainText);
    _text->setWordWrap(true);
    QFont font = _text->font();
    font.setWeight(QFont::DemiBold);
    _text->setFont(font);
    layout->addWidget(_icon, 0, Qt::AlignTop);
    layout->addWidget(_text, 1);
    opacSetThemedPixmap(
        _icon, readingroomglyph::kWarning,
        [this] { return QColor::fromRgb(opacIsDark(this) ? 0xFFFFD166 : 0xFF92400E); }, 20);
    opacFollowThemeStyle(_text, [this] {
        return QStringLiteral("color: %1;")
            .arg(QColor::fromRgb(opacIsDark(this) ? 0xFFFFE5A3 : 0xFF78350F).name());
    });
    // Called last because it needs the label. Going through the setter also fills the accessible
    // name, which the constructor does not set itself.
    setMessage(message);
}

void ReadingRoomCancellationWarning::setMessage(const QString& message) {
    // Has to be read before setText, after which the two texts would be equal and nothing would be
    // announced. Setting the same message again sends no event from here.
    const bool changed = message != _text->text();
    _text->setText(message);
    setAccessibleName(message);
    if (changed) {
        // A live region: the new refusal is announced.
        QAccessibleEvent event(_text, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

QString ReadingRoomCancellationWarning::message() const {
    return _text->text();
}

void ReadingRoomCancellationWarning::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(path, QColor::fromRgb(opacIsDark(this) ? 0xFF4A3500 : 0xFFFFF3CD));
    painter.setPen(QPen(QColor::fromRgb(0xFFD97706), 1));
    painter.drawPath(path);
}

ReadingRoomWrap::ReadingRoomWrap(QWidget* parent, int gap) : QWidget(parent), _gap(gap) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ReadingRoomWrap::clear() {
    for (QWidget* item : std::as_const(_items)) {
        // deleteLater waits for the event loop, so the items are hidden now; otherwise they would
        // stay visible among the ones added next. Emptying the list keeps arrange away from
        // widgets about to go.
        item->hide();
        item->deleteLater();
    }
    _items.clear();
    updateGeometry();
}

// Takes the item over as a child. Reparenting hides a widget, hence the show. The items are
// arranged at once because adding one does not by itself resize the container; updateGeometry then
// tells the parent layout that the height may have changed.
void ReadingRoomWrap::add(QWidget* item) {
    item->setParent(this);
    _items << item;
    item->show();
    arrange(width(), true);
    updateGeometry();
}

int ReadingRoomWrap::heightForWidth(int width) const {
    return arrange(width, false);
}

QSize ReadingRoomWrap::sizeHint() const {
    return {400, heightForWidth(width() > 0 ? width() : 400)};
}

void ReadingRoomWrap::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(width(), true);
}

// Measures and places in one routine, so the reported height and the real rows cannot drift apart;
// with apply false no item is touched. Three items of 90 by 30 in a width of 200 with a gap of 8
// stand at x = 0 and 98, then the third would end at 286 and wraps to y = 38, for a height of 68.
// No items give 0.
int ReadingRoomWrap::arrange(int width, bool apply) const {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int x = 0, y = 0, line = 0;
    for (QWidget* item : _items) {
        // An item wider than the container is cut to its width, and never to less than 1.
        const QSize size = item->sizeHint().boundedTo(QSize(qMax(1, width), QWIDGETSIZE_MAX));
        // The test on x keeps the first item of a row where it is, so a row is never left empty.
        // The height of the finished row is its tallest item.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += line + _gap;
            line = 0;
        }
        if (apply)
            item->setGeometry(rtl ? width - x - size.width() : x, y, size.width(), size.height());
        x += size.width() + _gap;
        line = qMax(line, size.height());
    }
    return _items.isEmpty() ? 0 : y + line;
}

ReadingRoomFormRow::ReadingRoomFormRow(QWidget* parent) : QWidget(parent) {
    _layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(12);
}

void ReadingRoomFormRow::add(QWidget* control) {
    // Equal stretch shares the width, and the bottom alignment lines up controls of different
    // heights, such as those with a caption above.
    _layout->addWidget(control, 1, Qt::AlignBottom);
}

bool ReadingRoomFormRow::sideBySide() const {
    // Read back from the layout, so it is true until the first resize to less than 620.
    return _layout->direction() == QBoxLayout::LeftToRight;
}

void ReadingRoomFormRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const auto direction = width() >= 620 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (_layout->direction() != direction)
        _layout->setDirection(direction);
}

ReadingRoomDateField::ReadingRoomDateField(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("reading-room-date-field"));
    setFocusPolicy(Qt::StrongFocus);
    setProperty(kOpacOwnFocusProperty, true); // drawn like a field, focus included
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ReadingRoomDateField::setLabel(const QString& label) {
    _label = label;
    setAccessibleName(label);
    update();
}

void ReadingRoomDateField::setDay(const QString& day) {
    // The day is kept as the button's own text, and setText repaints. The label is a separate
    // field the base class does not know, which is why setLabel calls update itself.
    setText(day);
    opacSetAccessibleValue(this, day);
}

void ReadingRoomDateField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const OpacColorScheme scheme = opacColorScheme(opacIsDark(this));
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(path, scheme.field);
    painter.setPen(QPen(hasFocus() ? opacPrimary(this) : scheme.fieldBorder, hasFocus() ? 2 : 1));
    painter.drawPath(path);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The icon takes 22 at the trailing edge with a margin of 12, and the text area keeps clear of
    // it. At a width of 180 the icon spans 146 to 168 and the text 14 to 140; right to left gives
    // 12 to 34 and 40 to 166.
    const QRect icon = rtl ? QRect(12, 0, 22, height()) : QRect(width() - 34, 0, 22, height());
    opacDrawGlyph(painter, icon, readingroomglyph::kCalendar, scheme.mutedText, 20);
    const QRect area =
        rtl ? QRect(40, 6, width() - 54, height() - 12) : QRect(14, 6, width() - 54, height() - 12);
    QFont small = font();
    small.setPixelSize(12);
    painter.setFont(small);
    painter.setPen(scheme.mutedText);
    // Label and day share one rectangle, the label held to its top and the day to its bottom, so a
    // lower field would bring them together.
    painter.drawText(area, Qt::AlignTop | (rtl ? Qt::AlignRight : Qt::AlignLeft), _label);
    QFont value = font();
    value.setPixelSize(15);
    painter.setFont(value);
    painter.setPen(scheme.onSurface);
    painter.drawText(area, Qt::AlignBottom | (rtl ? Qt::AlignRight : Qt::AlignLeft), text());
}

QLabel* readingRoomSectionHeading(const QString& text, QWidget* parent) {
    auto* heading = new QLabel(text, parent);
    // Plain text keeps Qt from reading markup in the heading; it is shown as written.
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    QFont font = heading->font();
    font.setPixelSize(18);
    font.setWeight(QFont::Bold);
    heading->setFont(font);
    return heading;
}

QPushButton* readingRoomChip(const QString& text, QWidget* parent, bool seatIcon) {
    // Escaped because a push button takes "&" in its text as the mark of a shortcut key and would
    // not show it.
    auto* chip = new QPushButton(opacMnemonicEscaped(text), parent);
    // A click toggles only this chip. Nothing here unchecks its neighbours, so the caller has to
    // keep a single choice.
    chip->setCheckable(true);
    // One time, or one place, of several.
    opacSetAccessibleRole(chip, QAccessible::RadioButton);
    chip->setCursor(Qt::PointingHandCursor);
    if (seatIcon)
        opacSetThemedIcon(
            chip, readingroomglyph::kSeat, [chip] { return opacPrimary(chip); }, 16);
    // The rules for hover and checked weigh the same, so the later one wins and a checked chip
    // keeps its tint under the pointer. The border is 1 pixel in both states, so checking does not
    // change the size. The placeholders are filled by number, not by their order in the text.
    opacFollowThemeStyle(chip, [chip] {
        const OpacColorScheme scheme = opacColorScheme(opacIsDark(chip));
        const QColor primary = opacPrimary(chip);
        return QStringLiteral(
                   "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                   " padding: 7px 12px; }\n"
                   "QPushButton:hover { background: %4; }\n"
                   "QPushButton:checked { background: %5; color: %7; border: 1px solid %6; }\n")
            .arg(pagestyle::cssColor(scheme.surface), pagestyle::cssColor(scheme.onSurface),
                 pagestyle::cssColor(scheme.outline),
                 pagestyle::cssColor(opacBlend(primary, 0.08, scheme.surface)),
                 pagestyle::cssColor(readingRoomPrimaryContainer(chip)), pagestyle::cssColor(primary),
                 pagestyle::cssColor(scheme.onSurface));
    });
    return chip;
}

} // namespace opac
