#include "../catalog/catalog_test_fixture.h"
#include "../digital/fake_audio_backend.h"
#include "account/account_page.h"
#include "account/account_password_dialog.h"
#include "account/account_records_page.h"
#include "account/notifications_page_parts.h"
#include "catalog/book_card.h"
#include "catalog/catalog_detail_page.h"
#include "catalog/catalog_detail_widgets.h"
#include "catalog/catalog_shelf_picker.h"
#include "catalog/shelf_editor_dialog.h"
#include "core/opac_api.h"
#include "digital/digital_library_page.h"
#include "screenshot_util.h"
#include "widgets/opac_confirmation_dialog.h"
#include "widgets/opac_keyboard.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_style.h"
#include "widgets/opac_theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace opac;
using sandbox::Json;

namespace {

void key(QWidget* target, Qt::Key code, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
         bool repeat = false) {
    QKeyEvent press(QEvent::KeyPress, code, modifiers, QString(), repeat);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, modifiers, QString(), repeat);
    QApplication::sendEvent(target, &release);
    test::settle();
}

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT

    test::CatalogFixture fx;

    // A control of each kind in a page of a window with a route layer, with the count of its
    // activations; `reset` undoes what an activation left (a route, a dialog).
    struct Control {
        std::function<QWidget*()> widget; // found again: a render may build it anew
        std::function<int()> count;
        std::function<void()> reset = [] {};
    };

    static QWidget* focused(QWidget* window) {
        return QApplication::focusWidget() ? QApplication::focusWidget() : window;
    }
    static void focus(QWidget* widget) {
        widget->activateWindow();
        widget->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(widget->hasFocus());
    }

private Q_SLOTS:
    void initTestCase() {
        fx.start();
        opacApplyApplicationTheme(opacColorScheme(false));
    }
    void init() { fx.reset(); }

    // Enter, Return and Space each activate a focused control once; a held key no more; arrow keys
    // nothing.
    void keysActivateOnce_data() {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"button", "tool button", "tile", "row", "radio choice", "dialog confirm"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void keysActivateOnce() {
        QFETCH(QString, kind);
        test::PageWindow w;
        auto* page = w.show(new QWidget);
        auto* column = new QVBoxLayout(page);
        auto* api = new OpacApi(page);
        auto clicks = std::make_shared<int>(0);
        Control control;
        if (kind == u"button" || kind == u"tool button") {
            QAbstractButton* button =
                kind == u"button" ? static_cast<QAbstractButton*>(new QPushButton(QStringLiteral("Go"), page))
                                  : pagestyle::iconButton(page, QStringLiteral("go"), OpacGlyph::Refresh,
                                                          QStringLiteral("Refresh"));
            connect(button, &QAbstractButton::clicked, page, [clicks] { ++*clicks; });
            column->addWidget(button);
            control = {[button] { return button; }, [clicks] { return *clicks; }};
        } else if (kind == u"tile") {
            auto* card = new BookCard(Json{{"id", "1010"}, {"title", "A title"}}, api, page);
            card->setFixedSize(160, 280);
            column->addWidget(card);
            control = {[card] { return card; }, [&w] { return w.routes->routeCount(); },
                       [&w] { opacCloseRoute(w.routes->topRoute()); }};
        } else if (kind == u"row") {
            auto* row = new NotificationRow([clicks](const Json&) { ++*clicks; }, [](const Json&) {}, page);
            row->update(Json{{"id", 7}, {"title", "Due soon"}, {"body", "A loan is due."}}, false, false,
                        false, OpacDisplayFormat{}, QStringLiteral("en"));
            column->addWidget(row);
            control = {[row] { return row; }, [clicks] { return *clicks; }};
        } else if (kind == u"radio choice") {
            fx.box->setData("shelves", Json{{"m-417", Json::array({{{"id", 1}, {"name", "One"}},
                                                                   {{"id", 2}, {"name", "Two"}},
                                                                   {{"id", 3}, {"name", "Three"}}})}});
            auto* picker = new CatalogShelfPicker(
                [api](int p) { return api->catalogShelfChoices(QStringLiteral("1010"), p); },
                [clicks](QString, QWidget*) -> QCoro::Task<bool> {
                    ++*clicks;
                    co_return false; // nothing is marked: every choice can be chosen again
                },
                {}, page);
            picker->show();
            auto second = [picker]() -> QWidget* {
                for (auto* choice : picker->findChildren<QAbstractButton*>(QStringLiteral("shelf-choice-2")))
                    if (choice->isVisibleTo(picker))
                        return choice;
                return nullptr;
            };
            QTRY_VERIFY(second());
            control = {second, [clicks] { return *clicks; }};
        } else {
            auto* opener = new QPushButton(QStringLiteral("Delete"), page);
            column->addWidget(opener);
            auto open = [page, clicks] {
                auto* dialog = new OpacConfirmationDialog(
                    page, QStringLiteral("Delete?"), QStringLiteral("Sure?"), QStringLiteral("Delete"),
                    QStringLiteral("Cancel"), OpacGlyph::DeleteOutline, true);
                connect(dialog, &QDialog::accepted, page, [clicks] { ++*clicks; });
                dialog->show();
                return QPointer<OpacConfirmationDialog>(dialog);
            };
            auto current = std::make_shared<QPointer<OpacConfirmationDialog>>(open());
            control = {[current]() -> QWidget* { return *current ? (*current)->confirmButton() : nullptr; },
                       [clicks] { return *clicks; },
                       [current, open] {
                           if (*current && (*current)->isVisible())
                               (*current)->reject();
                           *current = open();
                       }};
        }
        test::settle();

        for (const Qt::Key activation : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
            focus(control.widget());
            const int before = control.count();
            key(control.widget(), activation,
                activation == Qt::Key_Enter ? Qt::KeypadModifier : Qt::KeyboardModifiers());
            QTRY_COMPARE(control.count(), before + 1);
            test::settle();
            QCOMPARE(control.count(), before + 1);
            control.reset();
            test::settle();
        }
        // A held Return activates once: its repeats do nothing.
        focus(control.widget());
        const int held = control.count();
        // Each to where the focus is then, as the keyboard sends them.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(focused(&w.window), &press);
        for (int i = 0; i < 3; ++i) {
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(focused(&w.window), &repeat);
        }
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(focused(&w.window), &release);
        QTRY_COMPARE(control.count(), held + 1);
        test::settle();
        QCOMPARE(control.count(), held + 1);
        control.reset();
        test::settle();
        focus(control.widget());
        const int arrows = control.count();
        for (const Qt::Key arrow : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left})
            key(QApplication::focusWidget(), arrow);
        QCOMPARE(control.count(), arrows);
    }

    // In the reading-list picker the arrows move the focus from list to list and send nothing; Enter
    // saves to the focused list, and the focus stays on it.
    void arrowsBrowseListsWithoutSaving() {
        Json lists = Json::array();
        for (int i = 1; i <= 4; ++i)
            lists.push_back({{"id", i},
                             {"name", "List " + std::to_string(i)},
                             {"titles", i == 1 ? Json::array({1010}) : Json::array()}});
        fx.box->setData("shelves", Json{{"m-417", lists}});
        test::PageWindow w;
        auto* page = w.show(new QWidget);
        auto* api = new OpacApi(page);
        QStringList saved;
        auto* picker = new CatalogShelfPicker(
            [api](int p) { return api->catalogShelfChoices(QStringLiteral("1010"), p); },
            [&saved](QString id, QWidget*) -> QCoro::Task<bool> {
                saved << id;
                co_return true;
            },
            {}, page);
        picker->show();
        picker->activateWindow();
        auto choice = [picker](int id) -> QAbstractButton* {
            for (auto* button :
                 picker->findChildren<QAbstractButton*>(QStringLiteral("shelf-choice-%1").arg(id)))
                if (button->isVisibleTo(picker))
                    return button;
            return nullptr;
        };
        QTRY_VERIFY(choice(4));
        QTRY_VERIFY(choice(1)->hasFocus());
        QVERIFY(choice(1)->isChecked());
        key(choice(1), Qt::Key_Down);
        QTRY_VERIFY(choice(2)->hasFocus());
        key(choice(2), Qt::Key_Down);
        QTRY_VERIFY(choice(3)->hasFocus());
        key(choice(3), Qt::Key_Up);
        QTRY_VERIFY(choice(2)->hasFocus());
        QVERIFY(saved.isEmpty());
        QVERIFY(fx.requests("POST", "/shelves/2/items").empty());
        QVERIFY(choice(1)->isChecked());
        key(choice(2), Qt::Key_Return);
        QTRY_VERIFY(!picker->busy());
        QCOMPARE(saved, QStringList{QStringLiteral("2")});
        QTRY_VERIFY(choice(2)->isChecked());
        QTRY_VERIFY(choice(2)->hasFocus());
    }

    // A dialog's scrolling body is no Tab stop of its own where it holds the controls: Tab goes from
    // control to control, never to a frame with no name.
    void dialogBodiesTakeNoTabStop_data() {
        QTest::addColumn<QString>("dialog");
        for (const char* dialog : {"reading-list picker", "reading-list editor", "password"})
            QTest::newRow(dialog) << QString::fromLatin1(dialog);
    }
    void dialogBodiesTakeNoTabStop() {
        QFETCH(QString, dialog);
        fx.box->setData(
            "shelves",
            Json{{"m-417", Json::array({{{"id", 1}, {"name", "One"}}, {{"id", 2}, {"name", "Two"}}})}});
        test::PageWindow w(QStringLiteral("en"), {1300, 900});
        auto* page = w.show(new QWidget);
        auto* api = new OpacApi(page);
        QDialog* shown = nullptr;
        if (dialog == u"reading-list picker") {
            shown = new CatalogShelfPicker(
                [api](int p) { return api->catalogShelfChoices(QStringLiteral("1010"), p); },
                [](QString, QWidget*) -> QCoro::Task<bool> { co_return true; }, {}, page);
        } else if (dialog == u"reading-list editor") {
            shown = new ShelfEditorDialog(api, Json{{"id", 1}, {"name", "One"}, {"status", "private"}}, page);
        } else {
            shown = new OpacPasswordDialog(page);
        }
        shown->open();
        QTRY_VERIFY(QApplication::focusWidget() && shown->isAncestorOf(QApplication::focusWidget()));
        if (auto* picker = qobject_cast<CatalogShelfPicker*>(shown))
            QTRY_VERIFY(!picker->findChildren<QAbstractButton*>(QStringLiteral("shelf-choice-2")).isEmpty());
        test::settle();
        QList<QWidget*> stops;
        for (int i = 0; i < 12; ++i) {
            key(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            QVERIFY(now);
            QVERIFY2(!qobject_cast<QScrollArea*>(now), qPrintable(now->objectName()));
            stops << now;
        }
        QVERIFY(QSet<QWidget*>(stops.begin(), stops.end()).size() > 1); // Tab went somewhere
        shown->reject();
    }

    // Tab and Shift+Tab go through a page in reading order: a part made after the rest but laid out
    // above some of it comes before that, and a data table is one stop (its arrows move among the cells).
    void tabFollowsReadingOrder() {
        test::PageWindow w(QStringLiteral("en"), {1300, 900});
        auto* page = w.show(new QWidget);
        auto* column = new QVBoxLayout(page);
        auto* first = new QPushButton(QStringLiteral("First"), page);
        auto* copies = new CatalogCopiesTable(
            Json::array({{{"library", "Dhanmondi"}, {"accession", "A-1"}, {"status", "available"}},
                         {{"library", "Olaya"}, {"accession", "A-2"}, {"status", "available"}}}),
            QStringLiteral("en"), page);
        auto* last = new QPushButton(QStringLiteral("Last"), page);
        column->addWidget(first);
        column->addWidget(copies);
        column->addWidget(last);
        test::settle();
        QVERIFY(copies->showsTable());
        // Loaded later, shown above the table.
        auto* late = new QPushButton(QStringLiteral("Late"), page);
        column->insertWidget(1, late);
        late->show();
        test::settle();

        const QList<QWidget*> order{first, late, copies->table(), last};
        focus(first);
        for (qsizetype i = 1; i < order.size(); ++i) {
            key(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), order.at(i));
        }
        for (qsizetype i = order.size() - 2; i >= 0; --i) {
            key(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget(), order.at(i));
        }
    }

    // Place hold reloads the title and builds its buttons anew: the focus ends on the new Place hold,
    // not on Share (where the toolkit put it while the button was busy) nor on Back.
    void focusStaysOnPlaceHold() {
        test::PageWindow w(QStringLiteral("en"), {1300, 900});
        auto* api = new OpacApi(&w.window);
        auto* page = w.show(new CatalogDetailPage(api, QStringLiteral("1004")));
        auto hold = [page] { return page->findChild<QPushButton*>(QStringLiteral("catalog-hold")); };
        QTRY_VERIFY(hold() && hold()->isVisible());
        QPointer<QPushButton> pressed = hold();
        focus(pressed);
        key(pressed, Qt::Key_Return);
        QTRY_COMPARE(fx.requests("POST", "/catalog/1004/holds").size(), std::size_t(1));
        QTRY_VERIFY(!pressed);
        QTRY_VERIFY(hold() && hold()->hasFocus());
    }

    // The account's record lists open inside its page, as routes open: the focus goes into the list,
    // and from its back button to the tile that opened it.
    void focusComesBackFromARecordList() {
        test::PageWindow w(QStringLiteral("en"), {1300, 900});
        auto* page = w.show(new AccountPage(new OpacApi(&w.window), {}));
        auto tile = [page] { return page->findChild<QWidget*>(QStringLiteral("account-metric-loans")); };
        QTRY_VERIFY(tile() && tile()->isVisible());
        focus(tile());
        key(tile(), Qt::Key_Return);
        QTRY_VERIFY(page->openRecords() && page->openRecords()->isVisible());
        QTRY_VERIFY(QApplication::focusWidget() &&
                    page->openRecords()->isAncestorOf(QApplication::focusWidget()));
        key(QApplication::focusWidget(), Qt::Key_Return); // its back button
        QTRY_VERIFY(!page->openRecords());
        QTRY_VERIFY(tile() && tile()->hasFocus());
    }

    // A renewal disables its button, and the list loads again with a new one: the focus comes back to
    // the loan's new Renew button, not to where the toolkit moved it meanwhile.
    void focusComesBackAfterARenewal() {
        test::PageWindow w(QStringLiteral("en"), {1300, 900});
        auto* page = w.show(new AccountRecordsPage(new OpacApi(&w.window), QStringLiteral("loans"),
                                                   QStringLiteral("Loans"), [] {}));
        auto renew = [page] {
            return page->findChild<QPushButton*>(QStringLiteral("account-renew-action-5101"));
        };
        QTRY_VERIFY(renew() && renew()->isVisible());
        QPointer<QPushButton> pressed = renew();
        focus(pressed);
        key(pressed, Qt::Key_Return);
        QTRY_VERIFY(OpacConfirmationDialog::current());
        QPushButton* confirm = OpacConfirmationDialog::current()->confirmButton();
        QTRY_VERIFY(confirm->hasFocus() || OpacConfirmationDialog::current()->cancelButton()->hasFocus());
        confirm->setFocus();
        key(confirm, Qt::Key_Return);
        QTRY_COMPARE(fx.requests("POST", "/loans/5101/renew").size(), std::size_t(1));
        QTRY_VERIFY(!pressed);
        QTRY_VERIFY(renew() && renew()->hasFocus());
    }

    // The header is built anew for the new theme or language, and so are some pages: the focus stays
    // on the control the member used, not on another control the toolkit passed it to while the old
    // header and page went.
    void focusStaysOnTheSwitchUsed_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("page"); // a page that is built anew too
        for (const char* code : {"en", "bn", "ar"})
            QTest::newRow(code) << QString::fromLatin1(code) << int(destination::kHome);
        QTest::newRow("ar, library") << QStringLiteral("ar") << int(destination::kLibrary);
    }
    void focusStaysOnTheSwitchUsed() {
        QFETCH(QString, language);
        QFETCH(int, page);
        OpacApp app;
        test::SignedInStart start;
        start.language = language;
        start.settleMs = 0;
        HomeShell* shell = test::startSignedIn(app, *fx.box, *fx.platform, start);
        QVERIFY(shell);
        shell->_selectDestination(page);
        auto theme = [&app] {
            return test::shown<QAbstractButton>(&app, QStringLiteral("header-theme-button"));
        };
        auto languageTrigger = [&app]() -> QWidget* {
            QWidget* select = test::shown(&app, QStringLiteral("header-language-select"));
            return select ? select->findChild<QWidget*>(QStringLiteral("opac-header-select-trigger"))
                          : nullptr;
        };
        auto press = [](Qt::Key code) {
            QWidget* target = QApplication::focusWidget();
            QVERIFY(target);
            QTest::keyClick(target, code);
        };
        // Once the loads that build the header anew (the member, the libraries) are in.
        auto steady = [&app] {
            QTRY_VERIFY(test::shown(&app, QStringLiteral("header-profile-menu")) && test::programIdle());
            test::settle();
        };
        auto switchTheme = [&] {
            const bool dark = app.showsDarkTheme();
            steady();
            QTRY_VERIFY(theme());
            focus(theme());
            press(Qt::Key_Space);
            QCOMPARE(app.showsDarkTheme(), !dark);
            QTRY_VERIFY(theme() && theme()->hasFocus());
            test::settle();
            QVERIFY(theme() && theme()->hasFocus());
        };
        switchTheme();

        // The next language of the menu: Down opens it on the first, Down again moves on, Return chooses.
        const QStringList codes{QStringLiteral("en"), QStringLiteral("bn"), QStringLiteral("ar")};
        const QString next = codes.at((codes.indexOf(language) + 1) % codes.size());
        steady();
        QTRY_VERIFY(languageTrigger());
        focus(languageTrigger());
        // The menu's rows take the focus after a frame: each key waits for the row before it.
        for (qsizetype i = 0; i <= codes.indexOf(next); ++i) {
            QWidget* before = QApplication::focusWidget();
            press(Qt::Key_Down);
            QTRY_VERIFY(QApplication::focusWidget() != before &&
                        QApplication::focusWidget()->window() != &app);
        }
        press(Qt::Key_Return);
        QTRY_COMPARE(shell->languageCode(), next);
        QTRY_VERIFY(languageTrigger() && languageTrigger()->hasFocus());
        test::settle();
        QVERIFY(languageTrigger() && languageTrigger()->hasFocus());

        // And the theme again, in the new language.
        switchTheme();
    }

    // A reader opened from the digital shelf keeps the shelf busy (its buttons disabled, the focus
    // moved on by the toolkit) until it closes: then the focus is back on the button that opened it.
    void focusComesBackFromAReader_data() {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("close"); // the route's button, or empty for Escape
        QTest::newRow("pdf, Escape") << QStringLiteral("digital-loan-read-dl-315") << QString();
        QTest::newRow("pdf, back") << QStringLiteral("digital-loan-read-dl-315")
                                   << QStringLiteral("reader-back");
        QTest::newRow("epub, Escape") << QStringLiteral("digital-loan-read-dl-317") << QString();
        QTest::newRow("audio, back") << QStringLiteral("digital-loan-read-dl-320")
                                     << QStringLiteral("digital-audio-back");
    }
    void focusComesBackFromAReader() {
        QFETCH(QString, opener);
        QFETCH(QString, close);
        test::PageWindow w(QStringLiteral("en"), {1400, 900});
        auto* before = new QPushButton(QStringLiteral("Home"), &w.window); // the header, say
        static_cast<QVBoxLayout*>(w.window.layout())->insertWidget(0, before);
        auto* page = w.show(new DigitalLibraryPage(
            new OpacApi(&w.window), [] {}, [] {}));
        page->setAudioBackendFactory(
            [audio = std::make_shared<test::FakeAudio>()](QString*) -> std::unique_ptr<AudioBackend> {
                return std::make_unique<test::FakeAudioBackend>(audio);
            });
        auto button = [page, opener] { return test::shown<QPushButton>(page, opener); };
        QTRY_VERIFY_WITH_TIMEOUT(page->loadDone() && button() && button()->isEnabled(), 20000);
        focus(button());
        key(button(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(w.routes->topRoute() && w.routes->topRoute()->isVisible(), 20000);
        QWidget* route = w.routes->topRoute();
        QTRY_VERIFY(QApplication::focusWidget() && route->isAncestorOf(QApplication::focusWidget()));
        if (close.isEmpty()) {
            key(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            QPointer<QAbstractButton> back;
            QTRY_VERIFY((back = test::shown<QAbstractButton>(route, close)));
            focus(back);
            key(back, Qt::Key_Space);
        }
        QTRY_COMPARE(w.routes->routeCount(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(page->busyKey().isEmpty() && button() && button()->hasFocus(), 20000);
    }

    // A route's page holds the focus as it opens, for Tab to pass on to its first control: the ring
    // shows on that control, never around the page.
    void noRingAroundAnOpenedPage() {
        test::PageWindow w;
        auto* page = w.show(new QWidget);
        auto* first = new QPushButton(QStringLiteral("First"), page);
        auto* opener = new QPushButton(QStringLiteral("Open"), page);
        auto* column = new QVBoxLayout(page);
        column->addWidget(first);
        column->addWidget(opener);
        test::settle();
        focus(first);
        key(first, Qt::Key_Tab); // from the keyboard: the ring shows
        QTRY_COMPARE(opacFocusRingTarget(), opener);
        auto* route = new QWidget;
        auto* inside = new QPushButton(QStringLiteral("Inside"), route);
        (new QVBoxLayout(route))->addWidget(inside);
        opacPushRoute(page, route);
        QTRY_VERIFY(route->hasFocus());
        QCOMPARE(opacFocusRingTarget(), nullptr);
        key(route, Qt::Key_Tab);
        QTRY_VERIFY(inside->hasFocus());
        QTRY_COMPARE(opacFocusRingTarget(), inside);
    }

    // After a dialog or a route closes, the focus is back on the control that opened it; where a
    // render replaced that control, on the new one of the same name; where it went, on the page's
    // first control. A control disabled while it works gets the focus back when it is enabled.
    void focusComesBack() {
        test::PageWindow w;
        auto* page = w.show(new QWidget);
        auto* column = new QVBoxLayout(page);
        auto* first = new QPushButton(QStringLiteral("First"), page);
        auto* opener = new QPushButton(QStringLiteral("Open"), page);
        opener->setObjectName(QStringLiteral("opener"));
        auto* next = new QPushButton(QStringLiteral("Next"), page);
        column->addWidget(first);
        column->addWidget(opener);
        column->addWidget(next);
        test::settle();

        // A dialog, answered by Escape.
        focus(opener);
        auto* dialog = new OpacConfirmationDialog(page, QStringLiteral("Renew?"), QStringLiteral("Renew it?"),
                                                  QStringLiteral("Renew"), QStringLiteral("Cancel"),
                                                  OpacGlyph::Refresh, false);
        dialog->show();
        QTRY_VERIFY(dialog->cancelButton()->hasFocus());
        key(dialog->cancelButton(), Qt::Key_Escape);
        QTRY_VERIFY(!dialog->isVisible());
        QTRY_VERIFY(opener->hasFocus());

        // A route, closed.
        auto* route = new QWidget;
        auto* inside = new QPushButton(QStringLiteral("Inside"), route);
        opacPushRoute(page, route);
        inside->setFocus();
        QTRY_VERIFY(inside->hasFocus());
        opacCloseRoute(route);
        QTRY_VERIFY(opener->hasFocus());

        // The opener built again while the dialog was open: its successor of the same name.
        dialog = new OpacConfirmationDialog(page, QStringLiteral("Renew?"), QStringLiteral("Renew it?"),
                                            QStringLiteral("Renew"), QStringLiteral("Cancel"),
                                            OpacGlyph::Refresh, false);
        dialog->show();
        QTRY_VERIFY(dialog->cancelButton()->hasFocus());
        delete opener;
        auto* again = new QPushButton(QStringLiteral("Open"), page);
        again->setObjectName(QStringLiteral("opener"));
        column->insertWidget(1, again);
        again->show();
        key(dialog->cancelButton(), Qt::Key_Escape);
        QTRY_VERIFY(again->hasFocus());

        // Gone without a successor: the first control of the page.
        dialog = new OpacConfirmationDialog(page, QStringLiteral("Renew?"), QStringLiteral("Renew it?"),
                                            QStringLiteral("Renew"), QStringLiteral("Cancel"),
                                            OpacGlyph::Refresh, false);
        dialog->show();
        QTRY_VERIFY(dialog->cancelButton()->hasFocus());
        delete again;
        key(dialog->cancelButton(), Qt::Key_Escape);
        QTRY_VERIFY(first->hasFocus());

        // Disabled while it works: the focus moves on, and comes back when it is enabled again.
        focus(next);
        next->setEnabled(false);
        QVERIFY(!next->hasFocus());
        next->setEnabled(true);
        QTRY_VERIFY(next->hasFocus());
    }
};

QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
