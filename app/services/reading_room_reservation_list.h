#pragma once

#include "core/opac_display.h"
#include "core/opac_json.h"

#include <QFrame>
#include <QList>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace opac {

class OpacEmpty;

// The card "My Reading Room reservations": one row per reservation with its room, place, period
// and status, and a cancel button for those that can still be cancelled.
class ReadingRoomReservationList : public QFrame {
    Q_OBJECT
public:
    explicit ReadingRoomReservationList(QWidget* parent = nullptr);

    // Rebuilds the rows. `cancellingId`: the reservation whose cancellation runs (its row shows a
    // spinner, every other cancel button is disabled).
    void setReservations(const QList<Json>& reservations, const std::optional<QString>& cancellingId,
                         const QString& languageCode, const OpacDisplayFormat& format,
                         std::function<void(const Json&)> onCancel);

private:
    QWidget* row(const Json& reservation, bool divider, const std::optional<QString>& cancellingId,
                 const QString& languageCode, const OpacDisplayFormat& format);

    QVBoxLayout* _layout;
    QLabel* _heading;
    OpacEmpty* _empty;
    QFrame* _list = nullptr;
    std::function<void(const Json&)> _onCancel;
};

} // namespace opac
