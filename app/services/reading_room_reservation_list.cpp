/*
 * Draws the member's reservations as a card that holds either an empty message or an outlined list
 * of rows. The heading and the empty message live as long as the card, while setReservations
 * throws the list away and builds it anew on each call. Each row is laid out by a small widget
 * that moves its action beside or below the texts according to its width. A press on a cancel
 * button is handed to the callback of the latest setReservations call; the card itself sends no
 * request and changes no reservation.
 */
#include "services/reading_room_reservation_list.h"

#include "core/opac_strings.h"
#include "services/reading_room_reservations.h"
#include "services/reading_room_widgets.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_progress_circle.h"
#include "widgets/opac_theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace opac {

namespace {

// A row whose action stands at its end from 520 wide, else under the texts across the row.
class ReservationRow : public QWidget {
public:
    ReservationRow(bool divider, QWidget* parent) : QWidget(parent), _divider(divider) {
        _outer = new QBoxLayout(QBoxLayout::LeftToRight, this);
        _outer->setContentsMargins(16, 14, 16, 14);
        _top = new QHBoxLayout();
        _top->setSpacing(14);
        _outer->addLayout(_top, 1);
    }
    QHBoxLayout* top() const { return _top; }
    // Meant to be called once per row, after the texts are in place: the action is added behind
    // `_top` and an earlier one would not be removed. Null is allowed and leaves a row of texts
    // alone.
    void setAction(QWidget* action) {
        _action = action;
        if (action)
            _outer->addWidget(action, 0, Qt::AlignVCenter);
        // The row may not have its final width yet; resizeEvent arranges it again when the layout
        // has given it one.
        arrange();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        arrange();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const OpacColorScheme scheme = opacColorScheme(opacIsDark(this));
        painter.fillRect(rect(), scheme.surface);
        // The line belongs to the top of the lower row, so the first row is made without one and
        // no line ends the list.
        if (_divider)
            painter.fillRect(QRect(0, 0, width(), 1), scheme.outlineVariant);
    }

private:
    void arrange() {
        // At 519 the action goes below the texts, at 520 beside them.
        const bool narrow = width() < 520;
        _outer->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
        _outer->setSpacing(narrow ? 14 : 16);
        if (_action) {
            // An empty alignment lets the action take the full width of the column; with
            // AlignVCenter it keeps its own size at the end of the row.
            _outer->setAlignment(_action, narrow ? Qt::Alignment() : Qt::AlignVCenter);
            // The spinner's box is no button, so the cast gives null and the box keeps its fixed
            // size.
            if (auto* button = qobject_cast<QPushButton*>(_action))
                button->setSizePolicy(narrow ? QSizePolicy::Expanding : QSizePolicy::Preferred,
                                      QSizePolicy::Fixed);
        }
    }

    bool _divider;
    QBoxLayout* _outer;
    QHBoxLayout* _top;
    QWidget* _action = nullptr;
};

class IconTile : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        // Colours are looked up while painting, so after a theme switch a repaint is enough.
        painter.fillPath(path, readingRoomPrimaryContainer(this, 0.55));
        opacDrawGlyph(painter, QRectF(rect()), readingroomglyph::kSeat, opacPrimary(this), 22);
    }
};

class OutlinedList : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent* event) override {
        QFrame::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(opacColorScheme(opacIsDark(this)).outlineVariant, 1));
        // A line one pixel wide is centred on its path; moving the path in by half a pixel puts
        // the whole line inside the widget and on pixel boundaries.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

} // namespace

ReadingRoomReservationList::ReadingRoomReservationList(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("reading-room-reservations-card"));
    setProperty("opacCard", true);
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(20, 20, 20, 20);
    _layout->setSpacing(14);
    _heading = readingRoomSectionHeading(QString(), this);
    _layout->addWidget(_heading);
    _empty = new OpacEmpty(QString(), readingroomglyph::kCalendarBusy, this);
    _empty->setObjectName(QStringLiteral("reading-room-no-reservations"));
    _layout->addWidget(_empty);
}

void ReadingRoomReservationList::setReservations(const QList<Json>& reservations,
                                                 const std::optional<QString>& cancellingId,
                                                 const QString& languageCode, const OpacDisplayFormat& format,
                                                 std::function<void(const Json&)> onCancel) {
    // Stored before the rows are made, and read by the buttons only when clicked, so they use the
    // newest callback.
    _onCancel = std::move(onCancel);
    _heading->setText(OpacStrings::get(languageCode, QStringLiteral("readingRoomMyReservations")));
    _empty->setMessage(OpacStrings::get(languageCode, QStringLiteral("readingRoomNoReservations")));
    _empty->setVisible(reservations.isEmpty());
    if (_list) {
        // The pressed button may be the sender of what led here.
        _list->hide();
        _list->deleteLater();
        // With no reservations the method returns below without a new list, so the pointer must
        // not keep the one that is about to be deleted.
        _list = nullptr;
    }
    if (reservations.isEmpty())
        return;
    _list = new OutlinedList(this);
    _list->setObjectName(QStringLiteral("reading-room-reservations-list"));
    auto* rows = new QVBoxLayout(_list);
    // Children paint over their parent and the rows fill their whole area; one pixel on each side
    // keeps the outline visible.
    rows->setContentsMargins(1, 1, 1, 1);
    rows->setSpacing(0);
    for (int i = 0; i < reservations.size(); ++i)
        rows->addWidget(row(reservations[i], i > 0, cancellingId, languageCode, format));
    _layout->addWidget(_list);
    // A child created after its parent was shown stays hidden until it is shown itself.
    _list->show();
}

QWidget* ReadingRoomReservationList::row(const Json& reservation, bool divider,
                                         const std::optional<QString>& cancellingId,
                                         const QString& languageCode, const OpacDisplayFormat& format) {
    const QString id = jsonText(reservation, "id");
    auto* row = new ReservationRow(divider, _list);
    row->setObjectName(QStringLiteral("reading-room-reservation-") + id);
    auto* tile = new IconTile(row);
    tile->setObjectName(QStringLiteral("reading-room-reservation-icon-") + id);
    tile->setFixedSize(42, 42);
    row->top()->addWidget(tile, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    // A room, place or period of thousands of characters keeps to its row, so the later rows and
    // their Cancel buttons stay in sight; the whole text is its tooltip.
    auto label = [row, texts](const QString& text, const QString& key) {
        OpacElidedText* line = opacElidedWithTip(text, 2, row);
        line->setObjectName(key);
        texts->addWidget(line);
        return line;
    };
    OpacElidedText* title =
        label(jsonText(reservation, "room_name"), QStringLiteral("reading-room-reservation-room"));
    QFont bold = title->font();
    bold.setPixelSize(15);
    bold.setWeight(QFont::Bold);
    title->setFont(bold);
    label(readingRoomReservationPlace(reservation), QStringLiteral("reading-room-reservation-place"));
    OpacElidedText* period = label(readingRoomReservationPeriod(reservation, format) + QStringLiteral(" · ") +
                                       readingRoomReservationStatusLabel(reservation, languageCode),
                                   QStringLiteral("reading-room-reservation-period"));
    period->setMuted(true);
    row->top()->addLayout(texts, 1);

    QWidget* action = nullptr;
    // Without an id the page could neither address the cancellation nor find the entry afterwards,
    // so such a row gets no button.
    if (isCancellableReadingRoomReservation(reservation) && !id.isEmpty()) {
        if (cancellingId && *cancellingId == id) {
            auto* box = new QWidget(row);
            box->setFixedSize(38, 38);
            auto* spinner = new OpacProgressCircle(22, box);
            spinner->setObjectName(QStringLiteral("reading-room-reservation-spinner-") + id);
            // Centres the spinner: (38 - 22) / 2 = 8.
            spinner->move(8, 8);
            action = box;
        } else {
            auto* cancel =
                new QPushButton(OpacStrings::get(languageCode, QStringLiteral("readingRoomCancel")), row);
            cancel->setObjectName(QStringLiteral("cancel-reading-room-reservation-") + id);
            cancel->setMinimumHeight(40);
            // While any cancellation runs, the other rows' buttons are disabled, which keeps the
            // page to one running cancellation as far as these buttons go.
            cancel->setEnabled(!cancellingId.has_value());
            // The style is given as a function so that the colours are worked out again when the
            // theme changes.
            opacFollowThemeStyle(cancel, [this] {
                const OpacColorScheme scheme = opacColorScheme(opacIsDark(this));
                return QStringLiteral(
                           "QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                           " border-radius: 10px; padding: 6px 16px; font-weight: 600; }\n"
                           "QPushButton:hover { background: %3; }\n"
                           "QPushButton:disabled { color: %4; border-color: %4; }\n")
                    .arg(pagestyle::cssColor(scheme.error),
                         pagestyle::cssColor(opacWithAlpha(scheme.error, 0.5)),
                         pagestyle::cssColor(opacWithAlpha(scheme.error, 0.08)),
                         pagestyle::cssColor(opacWithAlpha(scheme.onSurface, 0.38)));
            });
            // The reservation is captured by value, because the list given to setReservations may
            // be replaced before the click.
            connect(cancel, &QPushButton::clicked, this, [this, reservation] {
                if (_onCancel)
                    _onCancel(reservation);
            });
            action = cancel;
        }
    }
    // Null for a reservation that cannot be cancelled; the texts then have the row to themselves.
    row->setAction(action);
    return row;
}

} // namespace opac
