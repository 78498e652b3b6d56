/*
 * Supplies the visual pieces of a notification inbox: a rounded card, a hand-painted row, a
 * switch, and two dialogs, one showing a whole message and one asking for a code before everything
 * is cleared. A row gets its data through update(), which drops stale measurements. blocksFor()
 * then works out where each text goes, and the size queries and paintEvent() share that result, so
 * the drawn text matches the height the layout was asked for. Rows do no work on the notification
 * themselves; they pass the stored JSON to the callbacks given at construction. The dialogs
 * likewise answer through accept or reject and remember the latest instance for current().
 */
#include "account/notifications_page_parts.h"

#include "core/opac_strings.h"
#include "widgets/opac_accessible.h"
#include "widgets/opac_confirmation_dialog.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_keyboard.h"
#include "widgets/opac_modal_barrier.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_progress_circle.h"
#include "widgets/opac_rounded_box.h"
#include "widgets/opac_style.h"
#include "widgets/opac_theme.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QStaticText>
#include <QStyle>
#include <QTextOption>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace opac {

namespace {

constexpr OpacGlyph kBellActive = OpacGlyph(0xe7f7);
constexpr OpacGlyph kBellPlain = OpacGlyph(0xe7f5);
constexpr OpacGlyph kSweep = OpacGlyph(0xe16c);

// QPointer turns null by itself when the dialog is destroyed, so current() cannot return a
// dangling pointer. A newly built dialog replaces the earlier one here.
QPointer<NotificationDetailsDialog> gDetails;
QPointer<ClearNotificationsDialog> gClear;

// The text format is fixed to plain because a QLabel otherwise guesses from its content, and a
// message that looks like HTML would be rendered as rich text instead of being shown character by
// character.
QLabel* plainLabel(QWidget* parent, int pixelSize, int weight = QFont::Normal) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    l->setFont(f);
    return l;
}

// A dialog window standing over the page, in the page's direction; its barrier stands in for modality.
void prepareDialog(QDialog* dialog, QWidget* parent) {
    // Without this attribute a top-level window does not take over its parent's font and palette.
    // The layout direction does not pass to a window at all, so it is copied below, once, as it
    // stands when the dialog is built.
    dialog->setAttribute(Qt::WA_WindowPropagation);
    dialog->setModal(false);
    if (parent) {
        dialog->setLayoutDirection(parent->layoutDirection());
        dialog->setLocale(parent->locale());
    }
}

} // namespace

// The tint behind read icons and unread rows. A dark scheme takes a larger share of the primary
// colour, 0.30 against 0.16.
QColor notificationPrimaryContainer(const QWidget* context) {
    const OpacColorScheme scheme = opacSchemeOf(context);
    return opacBlend(scheme.primary, scheme.dark ? 0.30 : 0.16, scheme.surface);
}

NotificationSurfaceCard::NotificationSurfaceCard(QWidget* parent) : QFrame(parent) {}

void NotificationSurfaceCard::paintEvent(QPaintEvent*) {
    // From shared corners: the inbox card is as tall as every row in it.
    QPainter painter(this);
    const OpacColorScheme scheme = opacSchemeOf(this);
    opacDrawRoundedBox(painter, rect(), 18, scheme.surface, scheme.outlineVariant);
}

namespace {

// Row measures in pixels for a left-to-right layout. Positions are worked out with these and
// mirrored afterwards by QStyle::visualRect, hence start and end instead of left and right.
constexpr int kRowMarginStart = 16;
constexpr int kRowMarginEnd = 10;
constexpr int kRowMarginV = 12;
constexpr int kIconSide = 36;
constexpr int kGap = 12;

// Measuring and painting both build their fonts here. Pass the same size and weight in blocksFor()
// and paintEvent(), or the text will no longer fit the rectangle measured for it.
QFont rowFont(const QFont& base, int pixelSize, int weight) {
    QFont f = base;
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Height of the text when wrapped at the given width. Empty text gives 0, which lets the caller
// leave out the block together with the gap above it. The very tall rectangle keeps the height
// from limiting the measurement.
int wrappedHeight(const QFont& font, int width, const QString& text) {
    if (text.isEmpty())
        return 0;
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, qMax(1, width), 1 << 20), Qt::TextWordWrap, text)
        .height();
}

// Icons by glyph and colour: two hundred rows share a handful.
QIcon cachedIcon(OpacGlyph glyph, QColor colour, int size, Qt::LayoutDirection direction = Qt::LeftToRight) {
    static QHash<QString, QIcon> icons;
    // The colour name has a fixed length and starts with a hash sign, and the direction is a
    // single digit, so the joined parts cannot be confused: size 22 from right to left ends in
    // 221. As the colour is part of the key, a changed theme gets new icons and not stale ones.
    const QString key = QString::number(int(glyph)) + colour.name(QColor::HexArgb) + QString::number(size) +
                        QString::number(int(direction));
    auto it = icons.find(key);
    if (it == icons.end()) {
        // Checked before inserting, so the cache holds at most 33 icons and then starts again from
        // one. Buttons keep their icons after a clear, since QIcon shares its data by reference
        // count; for the same reason the function returns a copy and not a reference into the
        // hash.
        if (icons.size() > 32)
            icons.clear();
        QIcon icon;
        // One pixmap for ordinary screens and one for double density, from which QIcon picks when
        // it draws.
        for (qreal ratio : {1.0, 2.0})
            icon.addPixmap(opacDirectionalGlyphPixmap(glyph, colour, size, ratio, direction));
        it = icons.insert(key, icon);
    }
    return *it;
}

} // namespace

// The selectors match the dynamic property notificationAction that each row's constructor sets on
// its two buttons, so one sheet on an ancestor can serve all rows. The radii are half the fixed
// button sizes, 20 of 40 and 16 of 32, which makes both outlines circles.
QString notificationRowActionsStyle(const QWidget* context) {
    const QColor error = opacErrorColor(context);
    return QStringLiteral(
               "QToolButton[notificationAction=\"delete\"] { border: 1px solid %1; border-radius: 20px;"
               " background: transparent; }"
               "QToolButton[notificationAction=\"delete\"]:hover { background: %2; }"
               "QToolButton[notificationAction=\"delete\"]:disabled { border-color: %3; }"
               "QToolButton[notificationAction=\"details\"] { border: none; border-radius: 16px;"
               " background: transparent; }"
               "QToolButton[notificationAction=\"details\"]:hover { background: %4; }")
        .arg(opacWithAlpha(error, 0.45).name(QColor::HexArgb),
             opacWithAlpha(error, 0.10).name(QColor::HexArgb),
             opacWithAlpha(error, 0.18).name(QColor::HexArgb),
             opacWithAlpha(opacPrimary(context), 0.10).name(QColor::HexArgb));
}

// Builds the two buttons and the spinner; the texts are painted, not held in labels. The row has
// nothing to show until update() is called.
NotificationRow::NotificationRow(std::function<void(const Json&)> onOpen,
                                 std::function<void(const Json&)> onDelete, QWidget* parent)
    : QFrame(parent), _onOpen(std::move(onOpen)), _onDelete(std::move(onDelete)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    opacMarkActivates(this);
    // A button that opens the notification, as a click does; its two actions stay their own.
    opacSetAccessibleRole(this, QAccessible::Button, [this] {
        if (_openEnabled && _onOpen)
            _onOpen(_notification);
    });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells layouts to ask heightForWidth(). Without it a row would get the height from sizeHint()
    // whatever its real width, and wrapped text could be cut off or leave a gap.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _actions = new QWidget(this);
    auto* actions = new QHBoxLayout(_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(10);
    _details = new QToolButton(_actions);
    _details->setProperty("notificationAction", QStringLiteral("details"));
    _details->setIconSize(QSize(22, 22));
    _details->setFixedSize(32, 32);
    _details->setCursor(Qt::PointingHandCursor);
    // No test of _openEnabled is needed here, because update() disables the button whenever that
    // flag is false.
    connect(_details, &QToolButton::clicked, this, [this] {
        if (_onOpen)
            _onOpen(_notification);
    });
    actions->addWidget(_details);
    _delete = new QToolButton(_actions);
    _delete->setProperty("notificationAction", QStringLiteral("delete"));
    _delete->setIconSize(QSize(20, 20));
    _delete->setFixedSize(40, 40);
    _delete->setCursor(Qt::PointingHandCursor);
    connect(_delete, &QToolButton::clicked, this, [this] {
        if (_onDelete)
            _onDelete(_notification);
    });
    actions->addWidget(_delete);
    // Takes the same 40 pixel square as the delete button. update() shows one in place of the
    // other, so the row does not shift while a deletion runs.
    _progress = new OpacProgressCircle(40, _actions);
    _progress->setFixedSize(40, 40);
    _progress->hide();
    actions->addWidget(_progress);
    // 82 pixels, whichever of the buttons are visible. blocksFor() subtracts this width from the
    // text column, so hiding the delete button does not wrap the texts anew.
    _actions->setFixedSize(32 + 10 + 40, 40);
    applyTheme();
}

// The chevron is a ready-made pixmap and has to be fetched again for the new direction, unlike the
// painted parts, which read the direction at each paint.
void NotificationRow::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        applyTheme();
}

void NotificationRow::applyTheme() {
    // The chevron points to where the details open: the reading direction's end.
    _details->setIcon(cachedIcon(OpacGlyph::ChevronRight, opacPrimary(this), 22, layoutDirection()));
    _delete->setIcon(cachedIcon(OpacGlyph::DeleteOutline, opacErrorColor(this), 20));
    // Named with its class because the row's own update(), which takes the notification, hides the
    // inherited repaint call of the same name.
    QFrame::update();
}

// The id goes into the object names so that the row and its actions can be looked up by
// notification. Called again when the row is reused for another id.
void NotificationRow::setKeys(const QString& id) {
    setObjectName(QStringLiteral("notification-row-") + id);
    _actions->setObjectName(QStringLiteral("notification-row-actions-") + id);
    _details->setObjectName(QStringLiteral("notification-details-action-") + id);
    _delete->setObjectName(QStringLiteral("delete-notification-") + id);
}

// Fills the row, with two early exits. The first compares the inputs and saves even the
// formatting; the second compares what would be shown, and catches a change in the JSON that the
// row does not display.
void NotificationRow::update(const Json& notification, bool deleting, bool clearing, bool deletionRunning,
                             const OpacDisplayFormat& format, const QString& languageCode) {
    // The same notification shown the same way: nothing to do (the usual refresh).
    if (!_shownKey.isEmpty() && deleting == _deleting && clearing == _clearing &&
        deletionRunning == _deletionRunning && format == _format && languageCode == _language &&
        notification == _notification)
        return;
    _deleting = deleting;
    _clearing = clearing;
    _deletionRunning = deletionRunning;
    _format = format;
    _language = languageCode;
    const QString id = jsonText(notification, "id");
    // A null readAt is what makes a notification unread. It decides the bar, the background, the
    // bell and the title's weight.
    const bool unread = jsonMember(notification, "readAt").is_null();
    const QString title = opacOutsideText(jsonText(notification, "title"));
    const QString body = opacOutsideText(jsonText(notification, "body"));
    const Json& occurred = jsonMember(notification, "occurredAt");
    const QString date = occurred.is_null() ? QString() : opacDisplayDate(occurred, format, true);
    // Everything the row shows, to skip a refresh that changes nothing.
    const QString key =
        QStringList{
            id,          unread ? QStringLiteral("u") : QStringLiteral("r"),
            title,       body,
            date,        QString::number(int(deleting) | int(clearing) << 1 | int(deletionRunning) << 2),
            languageCode}
            .join(QChar(0x1F));
    // Stored before the key is compared. A change the row does not show, such as a new actionUrl,
    // still has to reach the callbacks, which hand over this copy.
    _notification = notification;
    if (key == _shownKey)
        return;
    _shownKey = key;
    // The test for an empty object name covers a first notification whose id is empty, where
    // comparing ids alone would see no change.
    if (id != _id || objectName().isEmpty()) {
        _id = id;
        setKeys(id);
    }
    // Unread counts as a text change because it switches the title between bold and demi-bold,
    // which can alter where its lines break.
    const bool textChanged =
        title != _titleText || body != _bodyText || date != _dateText || unread != _unread;
    _unread = unread;
    _titleText = title;
    _bodyText = body;
    _dateText = date;
    if (textChanged) {
        // Measurements for the old texts must go before updateGeometry() makes the layout ask
        // again. No text column is -1 wide, so the next paint prepares the static texts afresh. A
        // change of flags alone keeps all of this.
        _cached = {};
        _staticWidth = -1;
        updateGeometry();
    }
    // Painted text is invisible to a screen reader, so the row has to state its content here.
    setAccessibleName(title + QStringLiteral(". ") + body + QStringLiteral(". ") + date);
    const QString language = languageCode.isEmpty() ? QStringLiteral("en") : languageCode;
    _details->setToolTip(OpacStrings::get(language, QStringLiteral("viewNotificationDetails")));
    _delete->setToolTip(OpacStrings::get(language, QStringLiteral("deleteNotification")));
    // Only the row's own deletion or a clearing of the inbox stops it from opening. While another
    // notification is being deleted this row still opens, and just its delete button is disabled.
    _openEnabled = !deleting && !clearing;
    _details->setEnabled(_openEnabled);
    // An id without text has no path of its own: "/notifications/" alone would clear the inbox.
    _delete->setVisible(!deleting && !id.isEmpty());
    _delete->setEnabled(!deletionRunning && !clearing);
    _progress->setVisible(deleting);
    QFrame::update();
}

// Lays out icon, title, body and date for one row width, in left-to-right coordinates that
// paintEvent() mirrors. Results are cached by width alone, so whatever else changes the layout
// must reset _cached, as update() does for the texts.
NotificationRow::Blocks NotificationRow::blocksFor(int width) const {
    // The layouts ask at a few widths in turn (the size hint's, the list's beside and without its
    // scroll bar): each is kept, so that adding rows does not lay out every row's texts again.
    for (const Blocks& kept : _cached) {
        if (kept.width == width)
            return kept;
    }
    Blocks b;
    b.width = width;
    const int textLeft = kRowMarginStart + kIconSide + kGap;
    // At a row width of 400 the text starts at 64 and gets 400 - 64 - 12 - 82 - 10 = 232 pixels. A
    // very narrow row, say 200, would leave 32 and is given 40 instead.
    const int textWidth = qMax(40, width - textLeft - kGap - _actions->width() - kRowMarginEnd);
    const QFont titleFont = rowFont(font(), 15, _unread ? QFont::Bold : QFont::DemiBold);
    const QFont bodyFont = rowFont(font(), 14, QFont::Normal);
    const QFont dateFont = rowFont(font(), 12, QFont::Normal);
    int y = kRowMarginV;
    // The line separator keeps the breaks chosen by the elision, so measuring and drawing work on
    // the same shortened lines and not on the full text.
    b.titleShown = opacElideLines(_titleText, titleFont, textWidth, 2).lines.join(QChar::LineSeparator);
    b.bodyShown = opacElideLines(_bodyText, bodyFont, textWidth, 3).lines.join(QChar::LineSeparator);
    const int titleH = wrappedHeight(titleFont, textWidth, b.titleShown);
    b.title = QRect(textLeft, y, textWidth, titleH);
    y += titleH;
    const int bodyH = wrappedHeight(bodyFont, textWidth, b.bodyShown);
    // Without a body the rectangle stays empty, which paintEvent() takes as the sign to skip it,
    // and the 4 pixel gap is not added either. The date below follows the same rule.
    if (bodyH > 0) {
        y += 4;
        b.body = QRect(textLeft, y, textWidth, bodyH);
        y += bodyH;
    }
    const int dateH = wrappedHeight(dateFont, textWidth, _dateText);
    if (dateH > 0) {
        y += 4;
        b.date = QRect(textLeft, y, textWidth, dateH);
        y += dateH;
    }
    // The row must also hold the icon and the taller actions. A lone title 18 high ends at 12 + 18
    // = 30, but the actions need 12 + 40 = 52, so the row becomes 52 + 12 = 64, its smallest
    // height.
    b.height = qMax(y, kRowMarginV + qMax(kIconSide, _actions->height())) + kRowMarginV;
    b.icon = QRect(kRowMarginStart, kRowMarginV, kIconSide, kIconSide);
    // Moves the last entry to the front, where it is overwritten: from A, B, C comes C, A, B and
    // then the new one, A, B. The entry stored longest ago is thus the one that goes; a hit does
    // not change the order.
    std::rotate(_cached.rbegin(), _cached.rbegin() + 1, _cached.rend());
    _cached.front() = b;
    return b;
}

int NotificationRow::heightForWidth(int width) const {
    return blocksFor(width).height;
}

// Before the row has been given a real width the hint is worked out for 320 pixels, which avoids a
// very tall hint from text wrapped into a sliver.
QSize NotificationRow::sizeHint() const {
    const int width = qMax(320, this->width());
    return {width, heightForWidth(width)};
}

void NotificationRow::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    placeActions();
}

// Centres the actions vertically at the reading end. In a row 400 wide they start at 400 - 10 - 82
// = 308, or at 10 when mirrored.
void NotificationRow::placeActions() {
    const QRect box(width() - kRowMarginEnd - _actions->width(), (height() - _actions->height()) / 2,
                    _actions->width(), _actions->height());
    _actions->setGeometry(QStyle::visualRect(layoutDirection(), rect(), box));
}

void NotificationRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const OpacColorScheme scheme = opacSchemeOf(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF box = QRectF(rect()).adjusted(0, 0, 0, -1);
    QPainterPath path;
    path.addRoundedRect(box, 12, 12);
    painter.fillPath(path,
                     _unread ? opacWithAlpha(notificationPrimaryContainer(this), 0.55) : scheme.surface);
    painter.save();
    // The unread bar and the bottom line are plain rectangles; the clip cuts them to the rounded
    // corners. It is lifted again before the icon, texts and focus ring are drawn.
    painter.setClipPath(path);
    if (_unread)
        painter.fillRect(QRectF(rtl ? box.right() - 4 : box.left(), box.top(), 4, box.height()),
                         scheme.primary);
    painter.fillRect(QRectF(box.left(), box.bottom() - 1, box.width(), 1), scheme.outlineVariant);
    painter.restore();

    // The same cached blocks that answered heightForWidth(), so painting normally measures
    // nothing.
    const Blocks b = blocksFor(width());
    auto place = [&](const QRect& r) { return QStyle::visualRect(layoutDirection(), rect(), r); };
    const QRect icon = place(b.icon);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_unread ? scheme.primary : notificationPrimaryContainer(this));
    painter.drawRoundedRect(QRectF(icon), 12, 12);
    opacDrawGlyph(painter, QRectF(icon), _unread ? kBellActive : kBellPlain,
                  _unread ? scheme.onPrimary : scheme.primary, 18);
    // Laid out once per width and text, then only drawn.
    if (_staticWidth != b.title.width() || _staticDirection != layoutDirection()) {
        _staticWidth = b.title.width();
        _staticDirection = layoutDirection();
        // At the page's start edge, each text in its own direction (an English body in Arabic keeps
        // its full stop at its end).
        auto prepare = [&](QStaticText& text, const QString& content) {
            QTextOption option((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
            option.setWrapMode(QTextOption::WordWrap);
            option.setTextDirection(content.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
            text.setTextFormat(Qt::PlainText);
            text.setTextWidth(_staticWidth);
            text.setTextOption(option);
            text.setText(content);
        };
        prepare(_titleStatic, b.titleShown);
        prepare(_bodyStatic, b.bodyShown);
        prepare(_dateStatic, _dateText);
    }
    painter.setFont(rowFont(font(), 15, _unread ? QFont::Bold : QFont::DemiBold));
    painter.setPen(scheme.onSurface);
    painter.drawStaticText(place(b.title).topLeft(), _titleStatic);
    painter.setPen(scheme.mutedText);
    if (!b.body.isEmpty()) {
        painter.setFont(rowFont(font(), 14, QFont::Normal));
        painter.drawStaticText(place(b.body).topLeft(), _bodyStatic);
    }
    if (!b.date.isEmpty()) {
        painter.setFont(rowFont(font(), 12, QFont::Normal));
        painter.drawStaticText(place(b.date).topLeft(), _dateStatic);
    }
    if (opacDrawsOwnFocus(this)) {
        painter.setPen(QPen(scheme.primary, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 11, 11);
    }
}

// A pressed row also gets the release when the pointer has been dragged off it. The position test
// lets the user back out by letting go outside.
void NotificationRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _openEnabled &&
        _onOpen) {
        _onOpen(_notification);
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

// Follows the same _openEnabled rule as the mouse. A key that does not open the row goes on to the
// base class, so the widgets around it can still use it.
void NotificationRow::keyPressEvent(QKeyEvent* event) {
    if (opacIsActivationKey(event) && _openEnabled && _onOpen) {
        _onOpen(_notification);
        return;
    }
    QFrame::keyPressEvent(event);
}

NotificationSwitch::NotificationSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The size is fixed so that a layout cannot stretch the track, from whose height the knob and
    // the rounding are derived.
    setFixedSize(sizeHint());
}

void NotificationSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const OpacColorScheme scheme = opacSchemeOf(this);
    const qreal opacity = isEnabled() ? 1.0 : 0.45;
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setOpacity(opacity);
    painter.setPen(isChecked() ? Qt::NoPen : QPen(scheme.mutedText, 1.5));
    painter.setBrush(isChecked() ? scheme.primary : scheme.surfaceContainerHighest);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // On is at the reading end: right in a left-to-right layout, left in a right-to-left one. Off
    // in a right-to-left layout gives false != true, so the knob sits on the right.
    const bool atEnd = isChecked() != (layoutDirection() == Qt::RightToLeft);
    // The knob is larger when on: in a track 30 high it is 24 across, against 20 when off. Its
    // centre lies half the track's height from the edge, in the middle of the rounded end.
    const qreal d = isChecked() ? track.height() - 6 : track.height() - 10;
    const qreal cx = atEnd ? track.right() - track.height() / 2 : track.left() + track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? scheme.onPrimary : scheme.mutedText);
    painter.drawEllipse(QPointF(cx, track.center().y()), d / 2, d / 2);
    if (opacDrawsOwnFocus(this)) {
        // Undoes the dimming of a disabled switch, so the ring keeps its own strength.
        painter.setOpacity(1);
        painter.setPen(QPen(opacWithAlpha(scheme.primary, 0.5), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0,
                                height() / 2.0);
    }
}

// Shows one notification in full. Accepted means the user chose to view what it points to,
// rejected that the dialog was closed; the dialog opens nothing itself, so the caller has to act
// on the result.
NotificationDetailsDialog::NotificationDetailsDialog(QWidget* parent, const Json& notification,
                                                     const OpacDisplayFormat& format,
                                                     const QString& languageCode)
    : OpacBarrierDialog(parent) {
    const QString id = jsonText(notification, "id");
    setObjectName(QStringLiteral("notification-details-") + id);
    const QString title = opacOutsideText(jsonText(notification, "title"));
    setWindowTitle(title);
    prepareDialog(this, parent);
    if (parent && parent->window())
        installBarrier(parent->window())->setDimOpacity(0.5);
    const OpacColorScheme scheme = opacSchemeOf(parent);
    auto tr = [&](const char* key) { return OpacStrings::get(languageCode, QLatin1String(key)); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(16);
    auto* heading = plainLabel(this, 20, QFont::Bold);
    heading->setObjectName(QStringLiteral("notification-details-title"));
    // Only the visible text is prepared for breaking; the accessible name keeps the title as it
    // was before that.
    heading->setText(opacBreakableText(title));
    heading->setAccessibleName(title);
    heading->setWordWrap(true);
    layout->addWidget(heading);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // Made without a parent because scroll->setWidget() below takes ownership of it.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto* body = plainLabel(content, 15);
    body->setObjectName(QStringLiteral("notification-details-body"));
    // Whole here, in the scrolling part: a message without spaces breaks where it must.
    body->setText(opacBreakableText(opacOutsideText(jsonText(notification, "body"))));
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(body);
    const Json& occurred = jsonMember(notification, "occurredAt");
    auto* date = plainLabel(content, 13);
    date->setObjectName(QStringLiteral("notification-details-date"));
    date->setText(occurred.is_null() ? QString() : opacDisplayDate(occurred, format, true));
    date->setStyleSheet(QStringLiteral("color: %1;").arg(scheme.mutedText.name()));
    column->addWidget(date);
    column->addStretch(1);
    scroll->setWidget(content);
    const int width = 520;
    // Both labels get their final width first, so that the heights asked for below are those they
    // will really have.
    body->setFixedWidth(width);
    heading->setFixedWidth(width);
    // A title of more than three lines scrolls with the message, so the dialog fits the window.
    if (heading->heightForWidth(width) > 3 * heading->fontMetrics().lineSpacing() + 4) {
        layout->removeWidget(heading);
        heading->setParent(content);
        column->insertWidget(0, heading);
    }
    scroll->setFixedWidth(width + 4);
    // The area grows with the message and then stops: a body 100 high asks for at least 140, one
    // 600 high for 420. Beyond the maximum of 440 the content scrolls.
    scroll->setMinimumHeight(qMin(420, body->heightForWidth(width) + 40));
    scroll->setMaximumHeight(440);
    layout->addWidget(scroll);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    // An actionUrl of blanks counts as none, and the dialog then offers just the close button.
    if (!jsonText(notification, "actionUrl").trimmed().isEmpty()) {
        _view = new QPushButton(tr("viewDetails"), this);
        _view->setObjectName(QStringLiteral("notification-details-view"));
        // Push buttons in a dialog are auto-default unless told otherwise. Turning it off here
        // leaves Enter to the close button, the declared default.
        _view->setAutoDefault(false);
        _view->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                           " border-radius: 18px; min-height: 20px; padding: 8px 18px; font-weight: 600; }")
                .arg(scheme.secondaryContainer.name(), scheme.onSecondaryContainer.name()));
        connect(_view, &QPushButton::clicked, this, &QDialog::accept);
        actions->addWidget(_view);
    }
    _close = new QPushButton(tr("close"), this);
    _close->setObjectName(QStringLiteral("notification-details-close"));
    _close->setAutoDefault(true);
    _close->setDefault(true);
    _close->setStyleSheet(opacFilledButtonStyle(parent));
    connect(_close, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(_close);
    layout->addLayout(actions);
    setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(scheme.card.name()));
    gDetails = this;
}

// A dialog that has been closed but not yet deleted is still referenced, so visibility is tested
// as well.
NotificationDetailsDialog* NotificationDetailsDialog::current() {
    return gDetails && gDetails->isVisible() ? gDetails.data() : nullptr;
}

void NotificationDetailsDialog::showEvent(QShowEvent* event) {
    OpacBarrierDialog::showEvent(event);
    // Otherwise the focus could start on another widget, such as the selectable message or the
    // view button.
    _close->setFocus(Qt::OtherFocusReason);
}

// bounded(9000) yields 0 to 8999, so the code runs from 1000 to 9999 and has four digits without a
// leading zero. The dialog displays it openly: it asks for a deliberate act and proves nothing
// about who is typing.
QString notificationClearCode() {
    return QString::number(QRandomGenerator::system()->bounded(9000) + 1000);
}

// Accepts only once the typed text matches the code. The clearing itself is left to the caller,
// which has to look at the dialog's result.
ClearNotificationsDialog::ClearNotificationsDialog(QWidget* parent, const QString& code,
                                                   const QString& languageCode)
    : OpacBarrierDialog(parent), _code(code) {
    setObjectName(QStringLiteral("clear-notifications-dialog"));
    auto tr = [&](const char* key) { return OpacStrings::get(languageCode, QLatin1String(key)); };
    setWindowTitle(tr("clearNotifications"));
    prepareDialog(this, parent);
    if (parent && parent->window())
        installBarrier(parent->window());
    const OpacColorScheme scheme = opacSchemeOf(parent);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(0);
    auto* heading = plainLabel(this, 20, QFont::Bold);
    heading->setText(tr("clearNotifications"));
    layout->addWidget(heading);
    layout->addSpacing(16);
    auto* help = plainLabel(this, 14);
    help->setObjectName(QStringLiteral("clear-notifications-help"));
    help->setText(tr("clearNotificationsHelp"));
    help->setWordWrap(true);
    help->setFixedWidth(420);
    layout->addWidget(help);
    layout->addSpacing(12);
    auto* shown = plainLabel(this, 26, QFont::Bold);
    shown->setObjectName(QStringLiteral("clear-notifications-shown-code"));
    QFont f = shown->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    shown->setFont(f);
    shown->setText(code);
    shown->setAlignment(Qt::AlignCenter);
    // Keeps the digits in the same order as in the field below, also when the page reads from
    // right to left.
    shown->setLayoutDirection(Qt::LeftToRight);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(shown);
    layout->addSpacing(12);
    _field = new QLineEdit(this);
    _field->setObjectName(QStringLiteral("clear-notifications-code"));
    _field->setPlaceholderText(tr("confirmationCode"));
    _field->setAccessibleName(tr("confirmationCode"));
    // Just a hint for on-screen keyboards. Letters can still be entered from a hardware keyboard
    // and simply fail to match.
    _field->setInputMethodHints(Qt::ImhDigitsOnly);
    // Digits read left to right in every language.
    _field->setLayoutDirection(Qt::LeftToRight);
    _field->setAlignment(Qt::AlignLeft);
    _field->setMinimumHeight(44);
    layout->addWidget(_field);
    layout->addSpacing(20);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    _cancel = new QPushButton(tr("cancel"), this);
    _cancel->setObjectName(QStringLiteral("clear-notifications-cancel"));
    // Were this button auto-default, the dialog could make it the default, and Return in the field
    // would cancel. Neither button takes that part; Return is handled through returnPressed below.
    _cancel->setAutoDefault(false);
    _cancel->setStyleSheet(opacTextButtonStyle(parent));
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(_cancel);
    _confirm = new QPushButton(tr("clearNotifications"), this);
    _confirm->setObjectName(QStringLiteral("clear-notifications-confirm"));
    _confirm->setAutoDefault(false);
    _confirm->setIcon(opacGlyphIcon(kSweep, scheme.onError, 18));
    _confirm->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 18px;"
                       " padding: 8px 18px; font-weight: 600; }"
                       "QPushButton:disabled { background: %3; color: %4; }")
            .arg(scheme.error.name(), scheme.onError.name(),
                 opacWithAlpha(scheme.onSurface, 0.12).name(QColor::HexArgb),
                 opacWithAlpha(scheme.onSurface, 0.38).name(QColor::HexArgb)));
    // The field starts empty, and textChanged is not sent before the first edit, so the initial
    // state has to be set by hand.
    _confirm->setEnabled(false);
    connect(_confirm, &QPushButton::clicked, this, [this] {
        if (matches())
            accept();
    });
    actions->addWidget(_confirm);
    layout->addLayout(actions);
    connect(_field, &QLineEdit::textChanged, this, [this] { _confirm->setEnabled(matches()); });
    // Return does not go through the confirm button, so its disabled state gives no protection
    // here and the code is compared again.
    connect(_field, &QLineEdit::returnPressed, this, [this] {
        if (matches())
            accept();
    });
    setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(scheme.card.name()));
    gClear = this;
}

ClearNotificationsDialog* ClearNotificationsDialog::current() {
    return gClear && gClear->isVisible() ? gClear.data() : nullptr;
}

// Surrounding blanks are ignored, as after a paste: 4821 with a space behind it matches 4821. The
// rest is compared as text, not as a number, so 04821 does not.
bool ClearNotificationsDialog::matches() const {
    return _field->text().trimmed() == _code;
}

void ClearNotificationsDialog::showEvent(QShowEvent* event) {
    OpacBarrierDialog::showEvent(event);
    // Lets the user type the code at once, without first clicking into the field.
    _field->setFocus(Qt::OtherFocusReason);
}

} // namespace opac
