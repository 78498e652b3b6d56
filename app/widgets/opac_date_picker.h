#pragma once

#include "widgets/opac_modal_barrier.h"

#include <QCoroTask>
#include <QDate>
#include <QString>

#include <optional>

class QCalendarWidget;

namespace opac {

// A calendar for choosing one day from `first` to `last` (`initial` chosen when it opens), over a
// barrier on the context's window, in the context's direction and locale, without week numbers. Choose,
// or a day activated (a double click, Enter), accepts; Cancel, Escape and a click outside reject.
// Named `key` + "-picker", its parts `key` + "-calendar", "-cancel" and "-choose".
class OpacDatePicker : public OpacBarrierDialog {
    Q_OBJECT
public:
    OpacDatePicker(QWidget* context, const QString& key, const QString& title, QDate initial, QDate first,
                   QDate last);

    QCalendarWidget* calendar() const { return _calendar; }
    QDate selectedDate() const;

private:
    QCalendarWidget* _calendar;
};

// Shows an OpacDatePicker over `context` and completes with the day chosen; none when it is dismissed
// (or deleted with its context). The picker is deleted later.
QCoro::Task<std::optional<QDate>> opacPickDate(QWidget* context, QString key, QString title, QDate initial,
                                               QDate first, QDate last);

} // namespace opac
