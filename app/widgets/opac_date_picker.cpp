/*
 * Runs a calendar dialog for choosing one day within a range and hands that day to a waiting
 * coroutine. opacPickDate builds the dialog, opacAwaitDialog opens it and waits, and Choose or an
 * activated day ends the wait with true, Cancel with false. The calendar alone holds the chosen
 * day, so it is read from there after the answer and before the dialog's deferred deletion.
 */
#include "widgets/opac_date_picker.h"

#include "core/opac_strings.h"
#include "widgets/opac_accessible.h"
#include "widgets/opac_confirmation_dialog.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_theme.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

namespace opac {

namespace {

// The calendar's own navigation bar: its arrows are icons without a name, and its month and year
// buttons are read as their values. Named as the library calendar names its own.
void nameNavigation(QCalendarWidget* calendar, const QString& language) {
    // Looks a button up by the object name Qt gives it inside the calendar; the result is null
    // when there is none, so callers test it.
    auto button = [calendar](const char* name) {
        return calendar->findChild<QToolButton*>(QLatin1String(name));
    };
    const std::pair<const char*, const char*> named[] = {{"qt_calendar_prevmonth", "previousMonth"},
                                                         {"qt_calendar_nextmonth", "nextMonth"},
                                                         {"qt_calendar_monthbutton", "calendarMonth"},
                                                         {"qt_calendar_yearbutton", "calendarYear"}};
    for (const auto& [name, key] : named) {
        if (QToolButton* found = button(name))
            found->setAccessibleName(OpacStrings::get(language, QLatin1String(key)));
    }
    // Holds its own copy of `button`, and through it the calendar pointer, because it runs again
    // long after this function has returned. Ampersands are dropped so that a mnemonic mark is not
    // part of the value.
    auto values = [button] {
        for (const char* name : {"qt_calendar_monthbutton", "qt_calendar_yearbutton"}) {
            if (QToolButton* found = button(name))
                opacSetAccessibleValue(found, found->text().remove(QLatin1Char('&')));
        }
    };
    // The signal reports only later page changes, so the month and year first shown are set by
    // this direct call.
    values();
    QObject::connect(calendar, &QCalendarWidget::currentPageChanged, calendar, values);
    // The calendar and the grid of days it holds take the focus: both are named by the picker.
    if (auto* days = calendar->findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview")))
        days->setAccessibleName(calendar->accessibleName());
}

} // namespace

OpacDatePicker::OpacDatePicker(QWidget* context, const QString& key, const QString& title, QDate initial,
                               QDate first, QDate last)
    : OpacBarrierDialog(context) {
    setObjectName(key + QStringLiteral("-picker"));
    // Qt does not pass a parent's direction or locale down to a window, so both are copied from
    // the context.
    setLayoutDirection(context->layoutDirection());
    setLocale(context->locale());
    setWindowTitle(title);
    setModal(false); // the barrier stands in for modality
    const QString language = opacLanguageOf(context);
    auto* layout = new QVBoxLayout(this);
    _calendar = new QCalendarWidget(this);
    _calendar->setObjectName(key + QStringLiteral("-calendar"));
    _calendar->setLocale(context->locale());
    _calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    _calendar->setDateRange(first, last);
    // Expects `first` not to be after `last`. With a range of 10 to 20 March, an initial 5 March
    // opens on the 10th and 25 March on the 20th.
    _calendar->setSelectedDate(qBound(first, initial, last));
    _calendar->setAccessibleName(title);
    // Must follow setAccessibleName, since the grid of days copies the calendar's name here.
    nameNavigation(_calendar, language);
    // The weekend's days in the theme's error colour: the calendar's own pure red reads below
    // 4.5:1 on both themes' surfaces.
    opacFollowTheme(_calendar, [this] {
        const QList<Qt::DayOfWeek> working = _calendar->locale().weekdays();
        for (int day = Qt::Monday; day <= Qt::Sunday; ++day) {
            // Starts from the day's present format so its other properties survive. With a Friday
            // and Saturday weekend, Friday is coloured as a non-working day and Sunday because it
            // already has a foreground.
            QTextCharFormat format = _calendar->weekdayTextFormat(Qt::DayOfWeek(day));
            // The calendar marks Saturday and Sunday itself, whatever the locale's weekend.
            if (!working.contains(Qt::DayOfWeek(day)) || format.hasProperty(QTextFormat::ForegroundBrush))
                format.setForeground(opacSchemeOf(this).error);
            _calendar->setWeekdayTextFormat(Qt::DayOfWeek(day), format);
        }
    });
    layout->addWidget(_calendar);
    connect(_calendar, &QCalendarWidget::activated, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    auto* cancel = new QPushButton(OpacStrings::get(language, QStringLiteral("cancel")), this);
    cancel->setObjectName(key + QStringLiteral("-cancel"));
    auto* choose = new QPushButton(OpacStrings::get(language, QStringLiteral("choose")), this);
    choose->setObjectName(key + QStringLiteral("-choose"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(choose, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(choose);
    layout->addLayout(buttons);
    if (QWidget* window = context->window())
        installBarrier(window);
}

QDate OpacDatePicker::selectedDate() const {
    return _calendar->selectedDate();
}

// The strings are taken by value so that they live in the coroutine's frame; `context` is used
// only before the wait.
QCoro::Task<std::optional<QDate>> opacPickDate(QWidget* context, QString key, QString title, QDate initial,
                                               QDate first, QDate last) {
    QPointer<OpacDatePicker> picker = new OpacDatePicker(context, key, title, initial, first, last);
    const bool chosen = co_await opacAwaitDialog(picker.data());
    // The picker may be destroyed along with its parent during the wait, which clears the
    // QPointer, so it is tested before the day is read.
    if (!chosen || !picker)
        co_return std::nullopt;
    co_return picker->selectedDate();
}

} // namespace opac
