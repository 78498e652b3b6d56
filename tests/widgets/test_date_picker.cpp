// The date picker as its callers await it: the day chosen with Choose or by activating it, bounded
// to the range; nothing when it is cancelled, dismissed from outside or deleted with its page.
#include "test_support.h"
#include "widgets/opac_date_picker.h"
#include "widgets/opac_theme.h"

#include <QAccessible>
#include <QApplication>
#include <QCalendarWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTextCharFormat>
#include <QToolButton>

#include <functional>
#include <optional>

using namespace opac;

namespace {

// Awaits a picker over `page` and keeps its answer in `answer`.
QCoro::Task<> pick(QWidget* page, QDate initial, std::optional<std::optional<QDate>>* answer) {
    *answer = co_await opacPickDate(page, QStringLiteral("test-date"), QStringLiteral("Choose a day"),
                                    initial, QDate(2026, 3, 1), QDate(2026, 3, 31));
}

// A page in `window`, shown; null when the window never came up.
QWidget* shownPage(QWidget& window) {
    window.resize(600, 500);
    auto* page = new QWidget(&window);
    page->resize(600, 500);
    window.show();
    return QTest::qWaitForWindowExposed(&window) ? page : nullptr;
}

} // namespace

class TestDatePicker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::isolateTestEnvironment(); }

    void answers() {
        struct Case {
            const char* what;
            QDate initial;
            std::function<void(OpacDatePicker*, QWidget* page)> act;
            std::optional<QDate> expected;
        };
        auto button = [](OpacDatePicker* picker, const char* name) {
            return picker->findChild<QPushButton*>(QLatin1String(name));
        };
        const Case cases[] = {
            {"choose", QDate(2026, 3, 10),
             [&](OpacDatePicker* picker, QWidget*) {
                 picker->calendar()->setSelectedDate(QDate(2026, 3, 12));
                 button(picker, "test-date-choose")->click();
             },
             QDate(2026, 3, 12)},
            {"activate a day", QDate(2026, 3, 10),
             [](OpacDatePicker* picker, QWidget*) {
                 picker->calendar()->setSelectedDate(QDate(2026, 3, 14));
                 Q_EMIT picker->calendar()->activated(QDate(2026, 3, 14));
             },
             QDate(2026, 3, 14)},
            {"bounded to the range", QDate(2027, 1, 1),
             [&](OpacDatePicker* picker, QWidget*) { button(picker, "test-date-choose")->click(); },
             QDate(2026, 3, 31)},
            {"cancel", QDate(2026, 3, 10),
             [&](OpacDatePicker* picker, QWidget*) { button(picker, "test-date-cancel")->click(); },
             std::nullopt},
            {"click outside", QDate(2026, 3, 10),
             [](OpacDatePicker* picker, QWidget*) { QTest::mouseClick(picker->barrier(), Qt::LeftButton); },
             std::nullopt},
            {"page deleted", QDate(2026, 3, 10), [](OpacDatePicker*, QWidget* page) { delete page; },
             std::nullopt},
        };
        for (const Case& c : cases) {
            QWidget window;
            QWidget* page = shownPage(window);
            QVERIFY(page);
            std::optional<std::optional<QDate>> answer;
            QCoro::Task<> picking = pick(page, c.initial, &answer);
            auto* picker = page->findChild<OpacDatePicker*>();
            QVERIFY2(picker && picker->isVisible(), c.what);
            QVERIFY2(picker->barrier() && picker->barrier()->isVisible(), c.what);
            QCOMPARE(picker->objectName(), QStringLiteral("test-date-picker"));
            c.act(picker, page);
            QTRY_VERIFY2(answer.has_value(), c.what);
            QVERIFY2(*answer == c.expected, c.what);
        }
    }

    // The day the calendar highlights is the day it gives, in a locale whose week starts on
    // another day than the default one and right to left (a highlight left at the column of the
    // default week's start showed a day that was not the one sent).
    void highlightsTheDayItGives() {
        for (const char* name : {"en_GB", "en_US", "ar"}) {
            QWidget window;
            window.resize(600, 500);
            auto* page = new QWidget(&window);
            page->resize(600, 500);
            page->setLocale(QLocale(QString::fromLatin1(name)));
            page->setLayoutDirection(QString::fromLatin1(name) == QLatin1String("ar") ? Qt::RightToLeft
                                                                                      : Qt::LeftToRight);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            auto* picker = new OpacDatePicker(page, QStringLiteral("test-date"), QString(),
                                              QDate(2026, 12, 17), QDate(1900, 1, 1), QDate(2026, 12, 31));
            picker->show();
            auto* view = picker->calendar()->findChild<QTableView*>();
            QVERIFY(view);
            QTRY_VERIFY(view->selectionModel() && view->selectionModel()->selectedIndexes().size() == 1);
            const QModelIndex shown = view->selectionModel()->selectedIndexes().first();
            QCOMPARE(picker->selectedDate(), QDate(2026, 12, 17));
            const QString day = shown.data().toString();
            QVERIFY2(
                day == QLatin1String("17") || day == picker->calendar()->locale().toString(17),
                qPrintable(QStringLiteral("%1: the highlighted day reads %2").arg(QLatin1String(name), day)));
            // The weekend reads in the theme's error colour, not the calendar's own red.
            QCOMPARE(picker->calendar()->weekdayTextFormat(Qt::Sunday).foreground().color(),
                     opacSchemeOf(picker).error);
            delete picker;
        }
    }

    // A screen reader meets the calendar's arrows by their names, and its month and year buttons as
    // Month and Year with the month and year shown as their values, following a turn of the page.
    void navigationIsNamed() {
        QWidget window;
        QWidget* page = shownPage(window);
        QVERIFY(page);
        auto* picker = new OpacDatePicker(page, QStringLiteral("test-date"), QStringLiteral("Choose date"),
                                          QDate(2026, 12, 17), QDate(2026, 1, 1), QDate(2027, 12, 31));
        picker->show();
        auto node = [picker](const char* name) {
            auto* button = picker->calendar()->findChild<QToolButton*>(QLatin1String(name));
            return button ? QAccessible::queryAccessibleInterface(button) : nullptr;
        };
        const std::pair<const char*, const char*> names[] = {{"qt_calendar_prevmonth", "Previous month"},
                                                             {"qt_calendar_nextmonth", "Next month"},
                                                             {"qt_calendar_monthbutton", "Month"},
                                                             {"qt_calendar_yearbutton", "Year"}};
        for (const auto& [object, name] : names) {
            QVERIFY2(node(object), object);
            QCOMPARE(node(object)->text(QAccessible::Name), QLatin1String(name));
        }
        const QLocale locale = picker->calendar()->locale();
        QCOMPARE(node("qt_calendar_monthbutton")->text(QAccessible::Value),
                 locale.standaloneMonthName(12, QLocale::LongFormat));
        QCOMPARE(node("qt_calendar_yearbutton")->text(QAccessible::Value), QStringLiteral("2026"));
        picker->calendar()->showNextMonth();
        QTRY_COMPARE(node("qt_calendar_monthbutton")->text(QAccessible::Value),
                     locale.standaloneMonthName(1, QLocale::LongFormat));
        QCOMPARE(node("qt_calendar_yearbutton")->text(QAccessible::Value), QStringLiteral("2027"));
        auto* days = picker->calendar()->findChild<QTableView*>();
        QVERIFY(days);
        QCOMPARE(QAccessible::queryAccessibleInterface(days)->text(QAccessible::Name),
                 QStringLiteral("Choose date"));
        delete picker;
    }
};

QTEST_MAIN(TestDatePicker)
#include "test_date_picker.moc"
