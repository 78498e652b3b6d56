// Every destination of the shell follows a switch of the theme and of the language made while it is
// shown: after the switch the window must look as it does when the same page is built afresh in the
// new theme and language. A page that keeps colours or texts of the moment it was built shows up as
// the area where the two grabs differ.
#include "account/account_page.h"
#include "account/account_records_page.h"
#include "account/card_page.h"
#include "catalog/catalog_detail_page.h"
#include "catalog/reading_lists_page.h"
#include "catalog/saved_searches_page.h"
#include "catalog/search_page.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "opac_test_util.h"
#include "screenshot_util.h"
#include "services/join_library_page.h"
#include "services/library_calendar_section.h"
#include "services/library_details_page.h"
#include "services/member_services_page.h"
#include "services/reading_room_reservation_page.h"
#include "test_support.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_select_field.h"
#include "widgets/opac_theme.h"

#include <QAbstractAnimation>
#include <QAction>
#include <QCalendarWidget>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

using namespace opac;

namespace {

struct Difference {
    qsizetype pixels = 0;
    QRect box;
};

// Pixels whose colour differs clearly (antialiasing and blending noise stay under the threshold).
Difference difference(const QImage& a, const QImage& b) {
    Difference d;
    if (a.size() != b.size()) {
        d.pixels = qsizetype(a.width()) * a.height();
        d.box = a.rect();
        return d;
    }
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int delta =
                qMax(qAbs(qRed(p[col]) - qRed(q[col])),
                     qMax(qAbs(qGreen(p[col]) - qGreen(q[col])), qAbs(qBlue(p[col]) - qBlue(q[col]))));
            if (delta > 48) {
                ++d.pixels;
                d.box |= QRect(col, row, 1, 1);
            }
        }
    }
    return d;
}

// Fails with both grabs kept when `switched` and `fresh` differ by more than a caret's worth.
void compareGrabs(const QImage& switched, const QImage& fresh, const QString& name) {
    const Difference d = difference(switched, fresh);
    // A stale line of text is a few hundred pixels; the caret of a focused field a few dozen.
    if (d.pixels <= 120)
        return;
    // The test's own temporary folder goes with it: OPAC_SHOTS_DIR keeps the grabs.
    const QString dir = qEnvironmentVariable("OPAC_SHOTS_DIR", QDir::tempPath());
    const QString base = QDir(dir).filePath(QStringLiteral("live-switch-%1-").arg(name));
    switched.save(base + QStringLiteral("switched.png"));
    fresh.save(base + QStringLiteral("fresh.png"));
    QFAIL(qPrintable(QStringLiteral("%1 pixels differ in %2,%3 %4x%5 (grabs in %6*)")
                         .arg(d.pixels)
                         .arg(d.box.x())
                         .arg(d.box.y())
                         .arg(d.box.width())
                         .arg(d.box.height())
                         .arg(base)));
}

// For each icon (a label showing a picture) with a text label beside it on its row, in the order the
// page made them: +1 when the text stands to the icon's right, -1 when to its left. Right to left
// each icon keeps its side of the text, so every side turns.
QList<int> iconSides(const QWidget* page) {
    QList<int> sides;
    const QList<QLabel*> labels = page->findChildren<QLabel*>();
    auto boxOf = [page](const QWidget* w) { return QRect(w->mapTo(page, QPoint()), w->size()); };
    for (const QLabel* icon : labels) {
        if (!icon->isVisibleTo(page) || icon->pixmap().isNull() || !icon->text().isEmpty())
            continue;
        const QRect box = boxOf(icon);
        const QLabel* nearest = nullptr;
        int best = 25; // farther than that it stands beside something else
        for (const QLabel* text : labels) {
            if (!text->isVisibleTo(page) || text->text().trimmed().isEmpty())
                continue;
            const QRect other = boxOf(text);
            if (other.bottom() < box.center().y() || other.top() > box.center().y())
                continue;
            const int gap = qMax(other.left() - box.right(), box.left() - other.right());
            if (gap >= 0 && gap < best) {
                best = gap;
                nearest = text;
            }
        }
        if (nearest)
            sides << (boxOf(nearest).center().x() > box.center().x() ? 1 : -1);
    }
    return sides;
}

// The pages that open as routes above the shell, each made as the page that opens it makes it.
using RouteMaker = std::function<QWidget*(OpacApi*)>;
// A choice made on a page, and how the page shows what was chosen.
using PageAction = std::function<void(QWidget*)>;
using PageReading = std::function<QString(QWidget*)>;

} // namespace

Q_DECLARE_METATYPE(RouteMaker)
Q_DECLARE_METATYPE(PageAction)
Q_DECLARE_METATYPE(PageReading)

class LiveSwitchTest : public QObject {
    Q_OBJECT
    test::FakePlatform _platform;
    sandbox::Sandbox _sandbox;

    // Whether an animation (a theme's cross-fade, say) still runs: on a loaded machine its frames
    // can come further apart than two grabs.
    static bool animating(const QWidget& app) {
        const QList<QAbstractAnimation*> animations = app.findChildren<QAbstractAnimation*>();
        return std::any_of(animations.begin(), animations.end(), [](const QAbstractAnimation* a) {
            return a->state() == QAbstractAnimation::Running;
        });
    }

    // Waits until nothing on the window changes any more: every reply in and handled, animations
    // and fades done. A window that looks the same twice while an answer is still out is not steady.
    static QImage steady(OpacApp& app) {
        QImage last;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 120000) {
            test::pump(250);
            QImage now = app.grab().toImage();
            if (!last.isNull() && test::programIdle() && !animating(app) && difference(last, now).pixels == 0)
                return now;
            last = std::move(now);
        }
        qWarning("the window did not come to rest within two minutes");
        return last;
    }

    // The program signed in, showing destination `index` at rest; null when it did not get there.
    HomeShell* showDestination(OpacApp& app, int index) {
        HomeShell* shell = test::startSignedIn(app, _sandbox, _platform, {});
        if (!shell)
            return nullptr;
        shell->_selectDestination(index);
        if (!QTest::qWaitFor([&] { return shell->index() == index; }))
            return nullptr;
        steady(app);
        return shell;
    }

private Q_SLOTS:
    void initTestCase() {
        test::isolateTestEnvironment();
        OpacPlatform::setRegistrar(&_platform.registrar);
        QVERIFY(_sandbox.start());
    }

    void pageFollowsSwitch_data() {
        QTest::addColumn<int>("index");
        for (int index = 0; index < destination::kCount; ++index)
            QTest::newRow(qPrintable(QStringLiteral("destination %1").arg(index))) << index;
    }

    void pageFollowsSwitch() {
        QFETCH(int, index);
        if (!test::takesNextRow())
            QSKIP("another run's row");
        OpacApp app;
        HomeShell* shell = showDestination(app, index);
        QVERIFY(shell);
        const QList<int> englishSides = iconSides(shell->currentPage());

        // Switched by the header's own controls while the page is shown. The theme comes last: a
        // switch of the language makes the destination afresh, which would hide a page that keeps
        // the colours it was made in.
        shell->changeLocale(QStringLiteral("ar"));
        QCOMPARE(app.layoutDirection(), Qt::RightToLeft);
        steady(app);
        QList<int> turned;
        for (int side : englishSides)
            turned << -side;
        QCOMPARE(iconSides(shell->currentPage()), turned);
        // The header that is shown (one made for the old language may linger hidden until deleted).
        QAbstractButton* toggle = nullptr;
        for (auto* button : shell->findChildren<QAbstractButton*>(QStringLiteral("header-theme-button")))
            toggle = button->isVisible() ? button : toggle;
        QVERIFY(toggle);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(app.showsDarkTheme());
        const QImage switched = steady(app);

        // The same page made afresh, in the theme and language now in force.
        shell->_selectDestination(index == destination::kAbout ? destination::kMore : destination::kAbout);
        steady(app);
        shell->_selectDestination(index);
        QTRY_COMPARE(shell->index(), index);
        const QImage fresh = steady(app);

        compareGrabs(switched, fresh, QString::number(index));
    }

    // A switch of the language makes the destination afresh: what the member typed and chose stays.
    void switchKeepsEntries() {
        if (!test::takesNextRow())
            QSKIP("another run's row");
        OpacApp app;
        HomeShell* shell = test::startSignedIn(app, _sandbox, _platform, {});
        QVERIFY(shell);
        shell->_selectDestination(destination::kSearch);
        QTRY_COMPARE(shell->index(), destination::kSearch);
        auto query = [shell] { return shell->currentPage()->findChild<QLineEdit*>("catalog-search-query"); };
        QTRY_VERIFY(query());
        query()->setText(QStringLiteral("river of"));
        QWidget* before = shell->currentPage();
        shell->changeLocale(QStringLiteral("bn"));
        QTRY_VERIFY(shell->currentPage() != before);
        QCOMPARE(query()->text(), QStringLiteral("river of"));
    }

    // What the member chose on a destination stays when a switch of the language makes it afresh.
    void switchKeepsChoices_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<PageAction>("choose");
        QTest::addColumn<PageReading>("chosen");
        auto shown = [](QWidget* page, const char* key) {
            for (auto* widget : page->findChildren<QWidget*>(QLatin1String(key)))
                if (widget->isVisible())
                    return widget;
            return static_cast<QWidget*>(nullptr);
        };
        auto press = [shown](QWidget* page, const char* key) {
            QTRY_VERIFY2(shown(page, key), key);
            auto* button = qobject_cast<QAbstractButton*>(shown(page, key));
            QVERIFY2(button && button->isEnabled(), key);
            button->click();
        };
        auto pick = [shown](QWidget* page, const char* key, int row) {
            auto* field = qobject_cast<OpacSelectField*>(shown(page, key));
            QVERIFY2(field, key);
            QTest::mouseClick(field->trigger(), Qt::LeftButton);
            QVERIFY(field->isMenuOpen());
            field->itemRow(row)->click();
        };
        auto valueOf = [shown](QWidget* page, const char* key) {
            auto* field = qobject_cast<OpacSelectField*>(shown(page, key));
            return field ? field->currentValue().toString() : QStringLiteral("(not shown)");
        };
        QTest::newRow("search filters and sort")
            << int(destination::kSearch) << PageAction([press, pick](QWidget* page) {
                   press(page, "catalog-advanced-search-toggle");
                   QTRY_VERIFY(page->findChild<QWidget*>("catalog-advanced-sort")->isVisible());
                   pick(page, "catalog-advanced-sort", 2);
                   pick(page, "catalog-advanced-availability", 1);
               })
            << PageReading([valueOf](QWidget* page) {
                   const CatalogSearchForm form = static_cast<SearchPage*>(page)->form();
                   return QStringList{form.sort, form.availability, valueOf(page, "catalog-advanced-sort"),
                                      valueOf(page, "catalog-advanced-availability")}
                       .join(u'|');
               });
        auto checked = [shown](QWidget* page, const char* key) {
            auto* button = qobject_cast<QAbstractButton*>(shown(page, key));
            return button ? QString::number(button->isChecked()) : QStringLiteral("(not shown)");
        };
        QTest::newRow("new arrivals: e-books")
            << int(destination::kHome)
            << PageAction([press](QWidget* page) { press(page, "new-arrivals-ebooks"); })
            << PageReading([checked](QWidget* page) { return checked(page, "new-arrivals-ebooks"); });
        QTest::newRow("library calendar month")
            << int(destination::kLibrary) << PageAction([press](QWidget* page) {
                   QTRY_VERIFY(page->findChild<QWidget*>("library-calendar-next"));
                   press(page, "library-calendar-next");
               })
            << PageReading([](QWidget* page) {
                   auto* calendar = page->findChild<LibraryCalendarSection*>();
                   return calendar ? calendar->visibleMonth().toString(Qt::ISODate)
                                   : QStringLiteral("(none)");
               });
        QTest::newRow("join form")
            << int(destination::kJoinLibrary) << PageAction([pick, press](QWidget* page) {
                   QTRY_VERIFY(page->findChild<QWidget*>("join-library-library"));
                   pick(page, "join-library-library", 1);
                   pick(page, "join-library-phone-country", 1);
                   press(page, "join-library-terms");
                   page->findChild<QLineEdit*>("join-library-name")->setText(QStringLiteral("Nasrin Akter"));
               })
            << PageReading([valueOf, checked, shown](QWidget* page) {
                   auto* name = qobject_cast<QLineEdit*>(shown(page, "join-library-name"));
                   return valueOf(page, "join-library-library") + u'|' +
                          valueOf(page, "join-library-phone-country") + u'|' +
                          checked(page, "join-library-terms") + u'|' + (name ? name->text() : QString());
               });
        QTest::newRow("loan history status")
            << int(destination::kAccount) << PageAction([press](QWidget* page) {
                   QWidget* tile = nullptr;
                   QTRY_VERIFY((tile = page->findChild<QWidget*>("account-link-loan-history")) &&
                               tile->isVisible());
                   QTest::mouseClick(tile, Qt::LeftButton);
                   press(page, "loan-history-status-returned");
               })
            << PageReading([checked](QWidget* page) {
                   auto* records = qobject_cast<AccountPage*>(page)->openRecords();
                   if (!records)
                       return QStringLiteral("(none open)");
                   return records->kind + u'|' + checked(page, "loan-history-status-returned") + u'|' +
                          records->historyQuery().status;
               });
        QTest::newRow("notification settings, not saved")
            << int(destination::kNotifications)
            << PageAction([press](QWidget* page) { press(page, "notification-switch-email_enabled"); })
            << PageReading(
                   [checked](QWidget* page) { return checked(page, "notification-switch-email_enabled"); });
        // The page's own scroll bar, the one that scrolls the whole page.
        auto pageBar = [](QWidget* page) {
            QScrollArea* tallest = nullptr;
            for (auto* area : page->findChildren<QScrollArea*>()) {
                if (area->isVisible() && (!tallest || area->height() > tallest->height()))
                    tallest = area;
            }
            return tallest ? tallest->verticalScrollBar() : nullptr;
        };
        for (const auto& [index, name] : {std::pair{int(destination::kHome), "home scrolled down"},
                                          std::pair{int(destination::kLibrary), "library scrolled down"}}) {
            QTest::newRow(name) << index << PageAction([pageBar](QWidget* page) {
                QTRY_VERIFY(pageBar(page) && pageBar(page)->maximum() > 300);
                pageBar(page)->setValue(300);
            }) << PageReading([pageBar](QWidget* page) {
                QScrollBar* bar = pageBar(page);
                return bar ? QString::number(bar->value()) : QStringLiteral("(none)");
            });
        }
        QTest::newRow("account: open list") << int(destination::kAccount) << PageAction([](QWidget* page) {
            QWidget* tile = nullptr;
            QTRY_VERIFY((tile = page->findChild<QWidget*>("account-link-loans")) && tile->isVisible());
            QTest::mouseClick(tile, Qt::LeftButton);
        }) << PageReading([](QWidget* page) {
            auto* records = qobject_cast<AccountPage*>(page)->openRecords();
            return records ? records->objectName() + u'|' + QString::number(records->isVisible())
                           : QStringLiteral("(none open)");
        });
    }

    void switchKeepsChoices() {
        QFETCH(int, index);
        QFETCH(PageAction, choose);
        QFETCH(PageReading, chosen);
        if (!test::takesNextRow())
            QSKIP("another run's row");
        OpacApp app;
        HomeShell* shell = showDestination(app, index);
        QVERIFY(shell);
        const QString initial = chosen(shell->currentPage());
        choose(shell->currentPage());
        if (QTest::currentTestFailed())
            return;
        steady(app);
        const QString before = chosen(shell->currentPage());
        QVERIFY2(before != initial, qPrintable(before)); // the choice took
        for (const QString& language : {QStringLiteral("bn"), QStringLiteral("ar")}) {
            QWidget* old = shell->currentPage();
            shell->changeLocale(language);
            QTRY_VERIFY(shell->currentPage() != old);
            steady(app);
            QCOMPARE(chosen(shell->currentPage()), before);
        }
    }

    // The reading room made afresh in another language keeps the day, the time, the place and so the
    // summary the member chose; an availability request cut short by the switch is asked again.
    void switchKeepsReadingRoomChoices() {
        if (!test::takesNextRow())
            QSKIP("another run's row");
        // A Wednesday in Dhaka, whose next day is open too.
        OpacPlatform::setClock(
            [] { return QDateTime::fromString(QStringLiteral("2031-03-05T02:00:00Z"), Qt::ISODate); });
        auto restoreClock = qScopeGuard([] { OpacPlatform::setClock({}); });
        OpacApp app;
        HomeShell* shell =
            test::startSignedIn(app, _sandbox, _platform, {.preferences = {{"opac_library", "dhanmondi"}}});
        QVERIFY(shell);
        shell->_selectDestination(destination::kReadingRoom);
        QTRY_COMPARE(shell->index(), int(destination::kReadingRoom));
        auto page = [shell] { return qobject_cast<ReadingRoomReservationPage*>(shell->currentPage()); };
        auto shown = [&page](const char* key) {
            auto* widget = page()->findChild<QWidget*>(QLatin1String(key));
            return widget && widget->isVisible() ? widget : nullptr;
        };
        auto textOf = [&shown](const char* key) {
            QWidget* widget = shown(key);
            if (auto* label = qobject_cast<QLabel*>(widget))
                return label->text();
            auto* button = qobject_cast<QAbstractButton*>(widget);
            return button ? button->text() : QStringLiteral("(not shown)");
        };
        auto checked = [&shown](const char* key) {
            auto* button = qobject_cast<QAbstractButton*>(shown(key));
            return button && button->isChecked();
        };
        auto press = [&shown](const char* key) {
            auto* button = qobject_cast<QAbstractButton*>(shown(key));
            QVERIFY2(button && button->isEnabled(), key);
            button->click();
        };
        QTRY_VERIFY(page() && !page()->state().loading && shown("reading-room-date-field"));

        press("reading-room-date-field");
        QCalendarWidget* calendar = nullptr;
        QTRY_VERIFY(calendar = page()->window()->findChild<QCalendarWidget*>("reading-room-date-calendar"));
        calendar->setSelectedDate(QDate(2031, 3, 6));
        QAbstractButton* choose = page()->window()->findChild<QAbstractButton*>("reading-room-date-choose");
        QVERIFY(choose);
        choose->click();
        QTRY_COMPARE(page()->state().date, QDate(2031, 3, 6));
        press("reading-room-availability-action");
        QTRY_VERIFY(!page()->state().loadingAvailability && shown("reading-room-slot-1"));
        press("reading-room-slot-1");
        QTRY_VERIFY(shown("reading-room-position-1"));
        press("reading-room-position-1");
        QTRY_VERIFY(shown("reading-room-summary"));
        const Json slot = *page()->state().selectedSlot;
        const Json position = *page()->state().selectedPosition;
        const QString place = textOf("reading-room-summary-place");
        const QString time = textOf("reading-room-summary-time");

        for (const QString& language : {QStringLiteral("bn"), QStringLiteral("ar")}) {
            QWidget* before = page();
            shell->changeLocale(language);
            QTRY_VERIFY(page() && page() != before && !page()->state().loading && shown("reading-room-form"));
            QCOMPARE(page()->state().date, QDate(2031, 3, 6));
            QCOMPARE(textOf("reading-room-date-field"), QStringLiteral("06/03/2031"));
            QVERIFY(page()->state().selectedSlot && page()->state().selectedPosition);
            QVERIFY(*page()->state().selectedSlot == slot);
            QVERIFY(*page()->state().selectedPosition == position);
            QVERIFY(checked("reading-room-slot-1"));
            QVERIFY(checked("reading-room-position-1"));
            QVERIFY(shown("reading-room-summary"));
            QCOMPARE(textOf("reading-room-summary-place"), place);
            QCOMPARE(textOf("reading-room-summary-time"), time);
            // The labels are the new language's.
            QVERIFY(textOf("reading-room-slot-1")
                        .endsWith(OpacStrings::get(language, QStringLiteral("available")).toLower()));
            QVERIFY(shown("reading-room-reserve-action"));
        }

        // A switch while the times are being asked for: the new page asks again and is not left waiting.
        _sandbox.fail("GET", "/v1/opac/reading-rooms/", {0, {}, std::chrono::milliseconds(400)}, 1);
        press("reading-room-availability-action");
        QVERIFY(page()->state().loadingAvailability);
        const qsizetype asked = _sandbox.requests().size();
        shell->changeLocale(QStringLiteral("en"));
        QTRY_VERIFY(!page()->state().loadingAvailability && shown("reading-room-slot-1"));
        QCOMPARE(page()->state().date, QDate(2031, 3, 6));
        bool askedAgain = false;
        const auto requests = _sandbox.requests();
        for (qsizetype i = asked; i < qsizetype(requests.size()); ++i)
            askedAgain = askedAgain || requests[i].path.find("/availability") != std::string::npos;
        QVERIFY(askedAgain);
    }

    // A route stays open across a switch of the theme and of the language (nothing rebuilds it), so it
    // must follow both itself.
    void routeFollowsSwitch_data() {
        QTest::addColumn<RouteMaker>("make");
        const Json library = Json::parse(R"({"id": "dhanmondi", "name": "Dhanmondi Branch",
            "address": "House 27, Road 9A", "openingHours": {"monday": {"open": "09:00", "close": "17:00"}}})");
        QTest::newRow("title") << RouteMaker(
            [](OpacApi* api) -> QWidget* { return new CatalogDetailPage(api, QStringLiteral("1001")); });
        QTest::newRow("member services") << RouteMaker([](OpacApi* api) -> QWidget* {
            return new MemberServicesPage(api, nullptr, nullptr, QString(), false);
        });
        QTest::newRow("reading room") << RouteMaker([](OpacApi* api) -> QWidget* {
            return new ReadingRoomReservationPage(api, {}, QStringLiteral("dhanmondi"),
                                                  QStringLiteral("Dhanmondi Branch"), {}, {});
        });
        QTest::newRow("reading lists")
            << RouteMaker([](OpacApi* api) -> QWidget* { return new ShelvesPage(api, {}); });
        QTest::newRow("saved search results") << RouteMaker([](OpacApi* api) -> QWidget* {
            return new SavedSearchResultsPage(api, QStringLiteral("Poetry"),
                                              Json::parse(R"({"q": "poetry"})"));
        });
        QTest::newRow("library details")
            << RouteMaker([library](OpacApi*) -> QWidget* { return new LibraryDetailsPage(library); });
        QTest::newRow("join library")
            << RouteMaker([](OpacApi* api) -> QWidget* { return new JoinLibraryPage(api, {}); });
    }

    void routeFollowsSwitch() {
        QFETCH(RouteMaker, make);
        if (!test::takesNextRow())
            QSKIP("another run's row");
        OpacApp app;
        HomeShell* shell = test::startSignedIn(app, _sandbox, _platform, {});
        QVERIFY(shell);
        auto open = [&] {
            QVERIFY(opacPushRoute(shell->currentPage(), make(shell->api())));
            steady(app);
        };
        open();
        // The header's own controls, as a member uses them (the route covers them).
        shell->changeLocale(QStringLiteral("ar"));
        QCOMPARE(app.layoutDirection(), Qt::RightToLeft);
        steady(app);
        shell->toggleTheme();
        QVERIFY(app.showsDarkTheme());
        const QImage switched = steady(app);

        OpacRouteHost* host = opacRouteHostOf(shell->currentPage());
        QVERIFY(host && host->topRoute());
        host->close(host->topRoute());
        QTRY_COMPARE(host->routeCount(), 0);
        open();
        compareGrabs(switched, steady(app), QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
    }

    // In Arabic each icon that points along the reading direction (forward, open, next, previous,
    // back) is the mirror image of its English one.
    void directionalIconsMirror_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("key");      // object name, or its start followed by '*'
        QTest::addColumn<RouteMaker>("route"); // a page opened above the destination, if any
        QTest::newRow("title's half star")
            << destination::kSearch << QStringLiteral("catalog-rating-star-5")
            << RouteMaker([](OpacApi* api) { return new CatalogDetailPage(api, QStringLiteral("1003")); });
        QTest::newRow("notification row chevron")
            << destination::kNotifications << QStringLiteral("notification-details-action-*") << RouteMaker();
        QTest::newRow("search go arrow")
            << destination::kSearch << QStringLiteral("catalog-search-submit-icon") << RouteMaker();
        QTest::newRow("calendar previous month")
            << destination::kLibrary << QStringLiteral("library-calendar-previous") << RouteMaker();
        QTest::newRow("calendar next month")
            << destination::kLibrary << QStringLiteral("library-calendar-next") << RouteMaker();
        QTest::newRow("back arrow") << destination::kAbout << QStringLiteral("*back") << RouteMaker();
    }

    void directionalIconsMirror() {
        QFETCH(int, index);
        QFETCH(QString, key);
        QFETCH(RouteMaker, route);
        if (!test::takesNextRow())
            QSKIP("another run's row");
        OpacApp app;
        HomeShell* shell = test::startSignedIn(app, _sandbox, _platform, {});
        QVERIFY(shell);
        // At the size it was drawn: a scaled copy of a mirrored picture is not the mirror of a
        // scaled copy, pixel for pixel.
        auto natural = [](const QIcon& icon, QSize fallback) {
            const QList<QSize> sizes = icon.availableSizes();
            return icon.pixmap(sizes.isEmpty() ? fallback : sizes.first()).toImage();
        };
        QPointer<QWidget> routePage;
        auto iconOf = [&]() -> QImage {
            QWidget* page = route ? routePage.data() : shell->currentPage();
            if (!page)
                return {};
            auto matches = [&](const QString& name) {
                if (key.endsWith(QLatin1Char('*')))
                    return name.startsWith(key.chopped(1));
                if (key.startsWith(QLatin1Char('*')))
                    return name.endsWith(key.mid(1));
                return name == key;
            };
            for (QAction* action : page->findChildren<QAction*>()) {
                if (matches(action->objectName()))
                    return natural(action->icon(), QSize(22, 22));
            }
            for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
                if (button->isVisibleTo(page) && matches(button->objectName()))
                    return natural(button->icon(), button->iconSize());
            }
            return {};
        };
        shell->_selectDestination(index);
        QTRY_COMPARE(shell->index(), index);
        if (route) {
            routePage = route(shell->api());
            QVERIFY(opacPushRoute(shell->currentPage(), routePage));
        }
        QImage english;
        QTRY_VERIFY((english = iconOf(), !english.isNull()));
        shell->changeLocale(QStringLiteral("ar"));
        test::pump(300);
        QImage arabic;
        QTRY_VERIFY((arabic = iconOf(), !arabic.isNull()));
        const QImage expected = english.mirrored(true, false).convertToFormat(QImage::Format_ARGB32);
        if (arabic.convertToFormat(QImage::Format_ARGB32) != expected) {
            const QString dir = qEnvironmentVariable("OPAC_SHOTS_DIR", QDir::tempPath());
            english.save(QDir(dir).filePath(QStringLiteral("icon-en.png")));
            arabic.save(QDir(dir).filePath(QStringLiteral("icon-ar.png")));
            QFAIL(qPrintable(
                QStringLiteral("%1: the Arabic icon (%2x%3) is not the English one (%4x%5) mirrored")
                    .arg(key)
                    .arg(arabic.width())
                    .arg(arabic.height())
                    .arg(english.width())
                    .arg(english.height())));
        }
        QVERIFY(arabic.convertToFormat(QImage::Format_ARGB32) !=
                english.convertToFormat(QImage::Format_ARGB32));
    }
};

QTEST_MAIN(LiveSwitchTest)
#include "test_live_switch.moc"
