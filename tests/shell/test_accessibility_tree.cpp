// Every page as a screen reader meets it: the program is started against the sandbox in English,
// Bengali and Arabic, each destination and route is shown, and its accessibility tree is walked.
// Every node that takes the focus or can be pressed must say what it is (a role), what it is called
// (a name in the page's language, not the English text of one of our own keys) and the states of
// its kind (a menu trigger collapsed, the current destination selected).
#include "catalog/catalog_detail_page.h"
#include "catalog/reading_lists_page.h"
#include "catalog/saved_searches_page.h"
#include "core/opac_strings.h"
#include "screenshot_util.h"
#include "services/join_library_page.h"
#include "services/library_details_page.h"
#include "services/member_services_page.h"
#include "services/reading_room_reservation_page.h"
#include "test_support.h"
#include "widgets/opac_menu_popup.h"
#include "widgets/opac_page_context.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>

using namespace opac;

namespace {

using RouteMaker = std::function<QWidget*(OpacApi*)>;

// The English texts of our own keys that read differently in `language`: one of them as a name on a
// Bengali or Arabic page is a text that did not follow the language.
QSet<QString> englishOnlyTexts(const QString& language) {
    QSet<QString> texts;
    auto add = [&](const QJsonObject& table) {
        for (auto it = table.begin(); it != table.end(); ++it) {
            const QString english = it.value().toString();
            if (english.trimmed().size() > 2 && OpacStrings::get(language, it.key()) != english)
                texts.insert(english);
        }
    };
    for (const char* name : {"en.json", "account.json", "toolkit.json"}) {
        QFile file(QStringLiteral(":/opac/strings/") + QString::fromLatin1(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        add(root.contains(QStringLiteral("en")) ? root.value(QStringLiteral("en")).toObject() : root);
    }
    return texts;
}

QString describe(QAccessibleInterface* node) {
    const QObject* object = node->object();
    return QStringLiteral("%1 \"%2\" (role %3, name \"%4\")")
        .arg(QString::fromLatin1(object ? object->metaObject()->className() : "?"),
             object ? object->objectName() : QString())
        .arg(int(node->role()))
        .arg(node->text(QAccessible::Name));
}

bool pressable(QAccessibleInterface* node) {
    QAccessibleActionInterface* actions = node->actionInterface();
    if (!actions)
        return false;
    const QStringList names = actions->actionNames();
    return names.contains(QAccessibleActionInterface::pressAction()) ||
           names.contains(QAccessibleActionInterface::toggleAction());
}

// The faults of `node` and of everything shown beneath it.
void walk(QAccessibleInterface* node, const QSet<QString>& englishOnly, QStringList& faults, int depth = 0) {
    if (!node || !node->isValid() || depth > 60)
        return;
    const QAccessible::State state = node->state();
    if (state.invisible)
        return;
    auto* widget = qobject_cast<QWidget*>(node->object());
    // A scroll area's own tab stop is a matter of the keyboard: its content is walked all the same.
    const bool scrollArea = widget && (qobject_cast<QScrollArea*>(widget) ||
                                       qobject_cast<QScrollArea*>(widget->parentWidget()) /* its viewport */);
    // The items of a view (a table's cells) are named by what they hold, empty cells too.
    if (!scrollArea && node->object() && ((state.focusable && !state.disabled) || pressable(node))) {
        const QString name = node->text(QAccessible::Name).trimmed();
        if (node->role() == QAccessible::NoRole || node->role() == QAccessible::Client)
            faults << QStringLiteral("no role: ") + describe(node);
        if (name.isEmpty())
            faults << QStringLiteral("no name: ") + describe(node);
        else if (englishOnly.contains(name))
            faults << QStringLiteral("English name: ") + describe(node);
        if (state.expandable && state.expanded)
            faults << QStringLiteral("expanded with no menu open: ") + describe(node);
    }
    const QString description = node->text(QAccessible::Description);
    // A select is named by its label; the choice it shows is its value.
    const QString value = node->text(QAccessible::Value);
    if (state.expandable && !value.isEmpty() && node->text(QAccessible::Name) == value)
        faults << QStringLiteral("named by its value: ") + describe(node);
    // A backend code ("in_transit") where the member's words belong: one part of what is read.
    static const QRegularExpression code(QStringLiteral("^[a-z]+(_[a-z]+)+$"));
    static const QRegularExpression parts(QStringLiteral(" \u00b7 |, "));
    for (const QString& said : {node->text(QAccessible::Name), description, value}) {
        for (const QString& part : said.split(parts)) {
            if (code.match(part.trimmed()).hasMatch())
                faults << QStringLiteral("a backend code read out: ") + describe(node) +
                              QStringLiteral(" says ") + said;
        }
    }
    for (const char* word : {"expanded", "collapsed", "columnheader"}) {
        if (description == QLatin1String(word))
            faults << QStringLiteral("state written as a description: ") + describe(node);
    }
    // A rich-text tooltip read out as its markup.
    if (Qt::mightBeRichText(description))
        faults << QStringLiteral("markup in the description: ") + describe(node);
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), englishOnly, faults, depth + 1);
}

QAccessibleInterface* nodeOf(QWidget* widget) {
    return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
}

} // namespace

Q_DECLARE_METATYPE(RouteMaker)

class AccessibilityTreeTest : public QObject {
    Q_OBJECT
    test::FakePlatform _platform;
    sandbox::Sandbox _sandbox;
    std::unique_ptr<OpacApp> _app;
    QString _appLanguage;
    HomeShell* _shell = nullptr;

    // One signed-in window per language, kept for the rows in that language.
    HomeShell* shellIn(const QString& language) {
        if (_app && _appLanguage == language && _shell)
            return _shell;
        _app.reset();
        _app = std::make_unique<OpacApp>();
        _appLanguage = language;
        test::SignedInStart start;
        start.language = language;
        _shell = test::startSignedIn(*_app, _sandbox, _platform, start);
        return _shell;
    }

    static void addRows(const char* what) {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("index");
        QTest::addColumn<RouteMaker>("route");
        const Json library = Json::parse(R"({"id": "dhanmondi", "name": "Dhanmondi Branch",
            "address": "House 27, Road 9A", "openingHours": {"monday": {"open": "09:00", "close": "17:00"}}})");
        const QList<std::pair<const char*, RouteMaker>> routes{
            {"title",
             [](OpacApi* api) -> QWidget* { return new CatalogDetailPage(api, QStringLiteral("1001")); }},
            {"member services",
             [](OpacApi* api) -> QWidget* {
                 return new MemberServicesPage(api, nullptr, nullptr, QString(), false);
             }},
            {"reading room",
             [](OpacApi* api) -> QWidget* {
                 return new ReadingRoomReservationPage(api, {}, QStringLiteral("dhanmondi"),
                                                       QStringLiteral("Dhanmondi Branch"), {}, {});
             }},
            {"reading lists", [](OpacApi* api) -> QWidget* { return new ShelvesPage(api, {}); }},
            {"saved search results",
             [](OpacApi* api) -> QWidget* {
                 return new SavedSearchResultsPage(api, QStringLiteral("Poetry"),
                                                   Json::parse(R"({"q": "poetry"})"));
             }},
            {"library details", [library](OpacApi*) -> QWidget* { return new LibraryDetailsPage(library); }},
            {"join library", [](OpacApi* api) -> QWidget* { return new JoinLibraryPage(api, {}); }},
        };
        for (const char* language : {"en", "bn", "ar"}) {
            if (QByteArray(what) == "destinations") {
                for (int index = 0; index < destination::kCount; ++index)
                    QTest::newRow(qPrintable(QStringLiteral("%1 destination %2").arg(language).arg(index)))
                        << QString::fromLatin1(language) << index << RouteMaker();
            } else {
                for (const auto& [name, make] : routes)
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(language, name)))
                        << QString::fromLatin1(language) << int(destination::kHome) << make;
            }
        }
    }

    // Waits until the tree of `page` (which may still be loading) is free of faults; fails with them.
    void checkTree(QWidget* page, const QString& language) {
        const QSet<QString> englishOnly = englishOnlyTexts(language);
        QStringList faults;
        auto faultless = [&] {
            faults.clear();
            walk(nodeOf(page), englishOnly, faults);
            faults.removeDuplicates();
            return faults.isEmpty();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(faultless(), qPrintable(faults.join(QLatin1Char('\n'))),
                                  5000 * test::kBuildSlowdown);
    }

private Q_SLOTS:
    void initTestCase() {
        test::isolateTestEnvironment();
        OpacPlatform::setRegistrar(&_platform.registrar);
        QVERIFY(_sandbox.start());
    }
    void cleanupTestCase() { _app.reset(); }

    void destinationTree_data() { addRows("destinations"); }
    void destinationTree() {
        QFETCH(QString, language);
        QFETCH(int, index);
        HomeShell* shell = shellIn(language);
        QVERIFY(shell);
        shell->_selectDestination(index);
        QTRY_COMPARE(shell->index(), index);
        test::pump(600);
        // The whole window: the header with its selects, menus and destinations, and the page.
        checkTree(_app.get(), language);

        // The header's row marks the destination shown as selected, and only that one.
        for (QWidget* button : shell->findChildren<QWidget*>()) {
            if (!button->objectName().startsWith(QStringLiteral("header-nav-")) || !button->isVisible())
                continue;
            const QAccessible::State state = nodeOf(button)->state();
            QVERIFY2(state.selectable, qPrintable(describe(nodeOf(button))));
        }
        if (index == destination::kHome) {
            QWidget* home = shell->findChild<QWidget*>(QStringLiteral("header-nav-home"));
            QVERIFY(home);
            QTRY_VERIFY(nodeOf(home)->state().selected);
        }
    }

    void routeTree_data() { addRows("routes"); }
    void routeTree() {
        QFETCH(QString, language);
        QFETCH(RouteMaker, route);
        HomeShell* shell = shellIn(language);
        QVERIFY(shell);
        shell->_selectDestination(destination::kHome);
        QTRY_COMPARE(shell->index(), int(destination::kHome));
        QPointer<QWidget> page = route(shell->api());
        QVERIFY(opacPushRoute(shell->currentPage(), page));
        test::pump(900);
        QVERIFY(page);
        checkTree(page, language);
        OpacRouteHost* host = opacRouteHostOf(shell->currentPage());
        QVERIFY(host);
        host->close(page);
        QTRY_COMPARE(host->routeCount(), 0);
    }

    // The menu triggers of the header tell whether their menu is open; the header select tells the
    // entry it shows as its value.
    void triggersReportTheirMenu() {
        HomeShell* shell = shellIn(QStringLiteral("en"));
        QVERIFY(shell);
        shell->_selectDestination(destination::kHome);
        QList<QAbstractButton*> triggers;
        for (QAbstractButton* button : shell->findChildren<QAbstractButton*>()) {
            if (button->isVisible() && nodeOf(button)->state().expandable)
                triggers << button;
        }
        // The language and library selects, the profile menu and the bell at least.
        QVERIFY2(triggers.size() >= 3, qPrintable(QString::number(triggers.size())));
        int selectedRows = 0;
        for (QAbstractButton* trigger : triggers) {
            QAccessibleInterface* node = nodeOf(trigger);
            QVERIFY(!node->state().expanded);
            node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            QTRY_VERIFY2(node->state().expanded, qPrintable(describe(node)));
            QTRY_VERIFY(QApplication::activePopupWidget());
            // The open menu is one of the application's windows, where a screen reader walks.
            QAccessibleInterface* application = nodeOf(QApplication::activePopupWidget())->parent();
            QVERIFY(application);
            QCOMPARE(application->role(), QAccessible::Application);
            int listedAt = -1;
            for (int i = 0; i < application->childCount(); ++i) {
                if (application->child(i)->object() == QApplication::activePopupWidget())
                    listedAt = i;
            }
            QVERIFY2(listedAt >= 0, qPrintable(describe(node)));
            QCOMPARE(application->indexOfChild(application->child(listedAt)), listedAt);
            // A select's current choice, drawn with a check mark, is its selected row.
            for (OpacMenuRow* row : QApplication::activePopupWidget()->findChildren<OpacMenuRow*>()) {
                QCOMPARE(nodeOf(row)->state().selected, row->isSelected());
                selectedRows += row->isSelected() ? 1 : 0;
            }
            QApplication::activePopupWidget()->close();
            QTRY_VERIFY2(!node->state().expanded, qPrintable(describe(node)));
        }
        QVERIFY(selectedRows >= 2); // the language and the library
    }

    // A choice of several is a radio button, checked when it is the current one, and choosing it
    // through assistive technology does what a click does (the toolkit's own toggle only flips the
    // check): here the new arrivals switch to e-books.
    void choiceActsAsItsClick() {
        HomeShell* shell = shellIn(QStringLiteral("en"));
        QVERIFY(shell);
        shell->_selectDestination(destination::kHome);
        QTRY_COMPARE(shell->index(), int(destination::kHome));
        QWidget* section = nullptr;
        QTRY_VERIFY(
            (section = shell->currentPage()->findChild<QWidget*>(QStringLiteral("new-arrivals-section"))));
        auto* books = section->findChild<QAbstractButton*>(QStringLiteral("new-arrivals-books"));
        auto* ebooks = section->findChild<QAbstractButton*>(QStringLiteral("new-arrivals-ebooks"));
        QVERIFY(books && ebooks);
        auto cards = [section] {
            QStringList names;
            for (QWidget* card : section->findChildren<QWidget*>()) {
                if (card->objectName().startsWith(QStringLiteral("book-card-")) && card->isVisibleTo(section))
                    names << card->objectName();
            }
            return names;
        };
        QTRY_VERIFY(!cards().isEmpty());
        const QStringList shownBooks = cards();
        for (QAbstractButton* choice : {books, ebooks}) {
            QCOMPARE(nodeOf(choice)->role(), QAccessible::RadioButton);
            QCOMPARE(nodeOf(choice)->state().checked, choice == books);
        }
        QAccessibleActionInterface* actions = nodeOf(ebooks)->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        actions->doAction(QAccessibleActionInterface::toggleAction());
        QTRY_VERIFY(nodeOf(ebooks)->state().checked);
        QVERIFY(!nodeOf(books)->state().checked);
        QTRY_VERIFY(cards() != shownBooks);
    }

    // The copies table selects nothing and says so; the availability cell reads its badge, a code
    // without a text of its own in words.
    void copiesTableReadsItsBadges() {
        HomeShell* shell = shellIn(QStringLiteral("en"));
        QVERIFY(shell);
        shell->_selectDestination(destination::kHome);
        QTRY_COMPARE(shell->index(), int(destination::kHome));
        // Copies in transit, on the hold shelf and available.
        QPointer<QWidget> page = new CatalogDetailPage(shell->api(), QStringLiteral("1018"));
        QVERIFY(opacPushRoute(shell->currentPage(), page));
        QTableWidget* table = nullptr;
        QTRY_VERIFY((table = page->findChild<QTableWidget*>(QStringLiteral("catalog-copies-table"))) &&
                    table->isVisible());
        QAccessibleTableInterface* cells = nodeOf(table)->tableInterface();
        QVERIFY(cells);
        QCOMPARE(cells->rowCount(), 3);
        QStringList said;
        for (int row = 0; row < cells->rowCount(); ++row) {
            for (int column = 0; column < cells->columnCount(); ++column) {
                QAccessibleInterface* cell = cells->cellAt(row, column);
                QVERIFY(cell);
                QVERIFY2(!cell->state().selectable, qPrintable(QStringLiteral("%1,%2").arg(row).arg(column)));
            }
            said << cells->cellAt(row, 3)->text(QAccessible::Name);
        }
        QCOMPARE(said, (QStringList{QStringLiteral("In transit"), QStringLiteral("On hold shelf"),
                                    QStringLiteral("Available")}));
        OpacRouteHost* host = opacRouteHostOf(shell->currentPage());
        QVERIFY(host);
        host->close(page);
        QTRY_COMPARE(host->routeCount(), 0);
    }

    // Fields say what they show as their value, under the name of their label: the calendar's
    // Month and Year, in the page's language; the reading room's day. The weekday headers are
    // column headers and each day reads its summary.
    void fieldsTellTheirValue_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("ar") << QStringLiteral("ar");
    }
    void fieldsTellTheirValue() {
        QFETCH(QString, language);
        HomeShell* shell = shellIn(language);
        QVERIFY(shell);
        shell->_selectDestination(destination::kLibrary);
        QTRY_COMPARE(shell->index(), int(destination::kLibrary));
        QWidget* page = shell->currentPage();
        QWidget* month = nullptr;
        QWidget* year = nullptr;
        QTRY_VERIFY((month = page->findChild<QWidget*>(QStringLiteral("library-calendar-month"))) &&
                    (year = page->findChild<QWidget*>(QStringLiteral("library-calendar-year"))));
        const QDate today = QDate::currentDate();
        const std::pair<QWidget*, const char*> selects[] = {{month, "calendarMonth"}, {year, "calendarYear"}};
        for (const auto& [select, key] : selects) {
            QAbstractButton* trigger = nullptr;
            for (QAbstractButton* button : select->findChildren<QAbstractButton*>()) {
                if (nodeOf(button)->state().expandable)
                    trigger = button;
            }
            QVERIFY(trigger);
            QAccessibleInterface* node = nodeOf(trigger);
            QCOMPARE(node->text(QAccessible::Name), OpacStrings::get(language, QLatin1String(key)));
            QTRY_COMPARE(node->text(QAccessible::Value), trigger->text());
            QVERIFY(!node->text(QAccessible::Value).isEmpty());
        }
        QTRY_VERIFY(!page->findChildren<QWidget*>(QStringLiteral("library-calendar-day-") +
                                                  today.toString(QStringLiteral("yyyy-MM-dd")))
                         .isEmpty());
        QWidget* day = page->findChild<QWidget*>(QStringLiteral("library-calendar-day-") +
                                                 today.toString(QStringLiteral("yyyy-MM-dd")));
        QCOMPARE(nodeOf(day)->role(), QAccessible::StaticText);
        QVERIFY(!nodeOf(day)->text(QAccessible::Name).isEmpty());
        int headers = 0;
        for (QWidget* w : page->findChildren<QWidget*>()) {
            if (w->isVisible() && nodeOf(w)->role() == QAccessible::ColumnHeader)
                ++headers;
        }
        QCOMPARE(headers, 7);

        // The reading room of a chosen library; all libraries again afterwards.
        shell->_selectActiveLibrary(QStringLiteral("dhanmondi"));
        shell->_selectDestination(destination::kReadingRoom);
        QTRY_COMPARE(shell->index(), int(destination::kReadingRoom));
        QAbstractButton* date = nullptr;
        QTRY_VERIFY((date = shell->currentPage()->findChild<QAbstractButton*>(
                         QStringLiteral("reading-room-date-field"))) &&
                    date->isVisible());
        QCOMPARE(nodeOf(date)->text(QAccessible::Name),
                 OpacStrings::get(language, QStringLiteral("readingRoomChooseDate")));
        QVERIFY(!date->text().isEmpty());
        QCOMPARE(nodeOf(date)->text(QAccessible::Value), date->text());
        shell->_selectActiveLibrary(QString());
        shell->_selectDestination(destination::kHome);
        QTRY_COMPARE(shell->index(), int(destination::kHome));
    }

    // A tile and a card are pressed as they are clicked.
    void pressOpensAsAClick_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("key"); // object name, or its start followed by '*'
        QTest::newRow("account tile") << int(destination::kAccount) << QStringLiteral("account-link-loans");
        QTest::newRow("book card") << int(destination::kHome) << QStringLiteral("book-card-*");
        QTest::newRow("result tile") << int(destination::kSearch) << QStringLiteral("book-list-tile-*");
    }
    void pressOpensAsAClick() {
        QFETCH(int, index);
        QFETCH(QString, key);
        HomeShell* shell = shellIn(QStringLiteral("en"));
        QVERIFY(shell);
        shell->_selectDestination(index);
        QTRY_COMPARE(shell->index(), index);
        QWidget* target = nullptr;
        QTRY_VERIFY([&] {
            for (QWidget* w : shell->currentPage()->findChildren<QWidget*>()) {
                const bool match = key.endsWith(QLatin1Char('*')) ? w->objectName().startsWith(key.chopped(1))
                                                                  : w->objectName() == key;
                if (match && w->isVisible()) {
                    target = w;
                    return true;
                }
            }
            return false;
        }());
        QAccessibleInterface* node = nodeOf(target);
        QCOMPARE(node->role(), QAccessible::Button);
        OpacRouteHost* host = opacRouteHostOf(shell->currentPage());
        QVERIFY(host);
        const int routes = host->routeCount();
        QPointer<QWidget> pressed = target;
        node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // A card opens the title above the page; a tile shows its list in the page's place.
        QTRY_VERIFY(host->routeCount() > routes || !pressed || !pressed->isVisible());
        if (host->routeCount() > routes) {
            host->close(host->topRoute());
            QTRY_COMPARE(host->routeCount(), routes);
        }
    }
};

QTEST_MAIN(AccessibilityTreeTest)
#include "test_accessibility_tree.moc"
