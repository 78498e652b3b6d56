/*
 * Drives the membership request form with real key and mouse events and checks both what it shows
 * and what it posts to a local sandbox server. Most tests build the page alone in a bare host
 * widget through makePage, which returns once the registration settings have arrived or failed.
 * The last test goes through the whole app instead, from the sign-in screen and back. Before each
 * test init starts a new sandbox and points the platform configuration at it, so canned data,
 * planned failures and recorded requests don't carry over. Tests change the sandbox's data or plan
 * a failure before the page loads or submits, then read the visible widgets and the recorded
 * requests.
 */
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "fake_plugins.h"
#include "opac_test_util.h"
#include "sandbox.h"
#include "services/join_library_page.h"
#include "shell/opac_app.h"
#include "shell/opac_login_experience.h"
#include "test_support.h"
#include "widgets/error_state.h"
#include "widgets/opac_inline_notice.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_select_field.h"
#include "widgets/opac_text_field.h"
#include "widgets/opac_theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

using namespace opac;

// Members are destroyed in reverse order of declaration: the host with its page goes first, then
// the api the page uses, then the sandbox and the platform.
class TestJoinLibraryPage : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> platform;
    // Replaced for each test, so a count of requests starts at zero.
    std::unique_ptr<sandbox::Sandbox> box;
    // Built once for the whole run, before the first configuration is set; init changes the server
    // address under it for each test.
    std::unique_ptr<OpacApi> api;
    std::unique_ptr<QWidget> host;
    // Borrowed: the host owns the page through its layout. The pointer is stale once the host is
    // reset and valid again after the next makePage.
    JoinLibraryPage* page = nullptr;

    // Skips hidden widgets, so a null result means absent or not shown. Tests use that to check
    // that a notice or button has gone, even if the widget still exists.
    template <typename T = QWidget> T* find(const QString& name) {
        for (T* widget : host->findChildren<T*>(name)) {
            if (widget->isVisible())
                return widget;
        }
        return nullptr;
    }
    // May be called twice in one test: assigning the new host deletes the old one together with
    // its page. The language is set on the host before the page is created, so the page is built
    // with English texts.
    void makePage() {
        host = std::make_unique<QWidget>();
        opacSetLanguageOn(host.get(), QStringLiteral("en"));
        auto* layout = new QVBoxLayout(host.get());
        page = new JoinLibraryPage(api.get(), [] {});
        layout->addWidget(page);
        host->resize(900, 1400);
        host->show();
        // Waits for the settings to leave Loading, not for them to be Loaded, so the test of a
        // failed load can use this helper too.
        QTRY_VERIFY_WITH_TIMEOUT(page->state().settings != JoinLibraryPageState::Settings::Loading, 15000);
        test::settle();
    }
    // Sends key events, which add to what the field already holds. Filling a field twice works
    // only if it was emptied in between, as a successful submit does.
    void type(const QString& key, const QString& text) {
        QWidget* field = find(key);
        QVERIFY2(field, qPrintable(key));
        QTest::keyClicks(field, text);
    }
    // Goes through the open menu as a user would. Index 1 is the library whose id is sent as
    // "olaya".
    void chooseLibrary(int index) {
        auto* select = find<OpacSelectField>("join-library-library");
        QTest::mouseClick(select->trigger(), Qt::LeftButton);
        QVERIFY(select->isMenuOpen());
        select->itemRow(index)->click();
        test::settle();
    }
    // Fills what a valid request needs except the terms box, which each test ticks itself. The
    // spaces around the name and the address must be trimmed on sending, while the six spaces of
    // the password reach the minimum of 6 characters and must be sent as they are.
    void fillValidForm() {
        type("join-library-name", " Nadia Islam ");
        type("join-library-email", " nadia.islam@example.net ");
        type("join-library-phone", "01711222333");
        chooseLibrary(1);
        type("join-library-password", "      ");
        type("join-library-confirm-password", "      ");
        type("join-library-address", "Road 4, Dhanmondi");
    }
    // An error label that exists but is hidden counts as no error, and so does a missing one; both
    // give an empty string.
    QString fieldError(const QString& key) {
        auto* label = host->findChild<QLabel*>(key + "-error");
        return label && label->isVisible() ? label->text() : QString();
    }
    // Whether the field's outline is drawn in the error colour (the middle of its top edge).
    bool outlinedAsError(const QString& key) {
        auto* field = find<OpacTextField>(key);
        // The middle is taken from the image's width, not the field's, because a grabbed image is
        // measured in device pixels and can be wider than the widget on a scaled screen.
        const QImage image = field->grab().toImage();
        const QColor edge = image.pixelColor(image.width() / 2, 0);
        const QColor error = opacErrorColor(field);
        // Adds up the differences of the three channels, which can reach 765, and accepts less
        // than 60. An edge blended slightly with its surroundings still counts: differences of 10,
        // 20 and 20 give 50 and pass.
        return qAbs(edge.red() - error.red()) + qAbs(edge.green() - error.green()) +
                   qAbs(edge.blue() - error.blue()) <
               60;
    }
    // Gives an empty string when no such notice is visible, so comparing the text also proves that
    // the notice is there.
    QString notice(const QString& key) {
        auto* box = find<OpacInlineNotice>(key);
        return box ? box->message() : QString();
    }
    int posts() {
        int n = 0;
        // Adds 1 for each recorded request with this method and exact path; loading the settings
        // is a GET on another path and doesn't count.
        for (const auto& r : box->requests())
            n += r.method == "POST" && r.path == "/v1/opac/registration";
        return n;
    }

private Q_SLOTS:
    // Runs once. The environment is isolated first, before anything reads or writes preferences.
    void initTestCase() {
        test::isolateTestEnvironment();
        platform = std::make_unique<test::FakePlatform>();
        OpacPlatform::setRegistrar(&platform->registrar);
        api = std::make_unique<OpacApi>();
    }

    // The host goes first, so no page is left using the old sandbox when it is replaced. The new
    // one must be started before its address is read for the configuration.
    void init() {
        host.reset();
        box = std::make_unique<sandbox::Sandbox>();
        QVERIFY(box->start());
        OpacPlatform::setConfig({QString::fromStdString(box->baseUrl()), QString(), QStringLiteral("opac")});
        platform->secureStorage.values.clear(); // a visitor: no session
        // Written again for each test, because the api and the app work for the library system
        // named here.
        opacPreferences().setValue(QStringLiteral("opac_tenant"), QStringLiteral("crescent"));
    }

    // Runs after a failed test as well, and takes the page down while its sandbox is still
    // running.
    void cleanup() { host.reset(); }

    // Submitting with the box unticked says so even with invalid fields, which show their messages;
    // ticking the box removes the notice.
    void checksAndTheUntickedBox() {
        makePage();
        QCOMPARE(
            find<QLabel>("join-library-registration-message")->text(),
            QStringLiteral("Membership is free for residents. Bring a photo ID when you collect your card."));
        // The country comes from the loaded settings without any choice by the user.
        QCOMPARE(find<OpacSelectField>("join-library-phone-country")->currentValue().toString(),
                 QStringLiteral("bd"));
        // Each value breaks one rule: the address has no dot after the @, the password has 5
        // characters where 6 are needed, and the confirmation is long enough but different. Name,
        // phone and library stay empty to get the message for required fields.
        type("join-library-email", "nadia@example");
        type("join-library-password", "abc12");
        type("join-library-confirm-password", "abc123");
        find<QAbstractButton>("join-library-submit")->click();
        QCOMPARE(notice("join-library-error"),
                 QStringLiteral("Confirm that the information is correct before submitting."));
        // In the list after the header, not over its back button.
        auto* back = find<QAbstractButton>("membership-request-page-back");
        auto* error = find<OpacInlineNotice>("join-library-error");
        // Both positions are converted to window coordinates, as the two widgets have different
        // parents. The notice's top must be at or below the button's bottom edge; the check is
        // repeated because the layout may move it later.
        QTRY_VERIFY(error->mapTo(back->window(), QPoint(0, 0)).y() >=
                    back->mapTo(back->window(), QPoint(0, back->height())).y());
        QCOMPARE(fieldError("join-library-name"), QStringLiteral("This field is required."));
        QCOMPARE(fieldError("join-library-email"), QStringLiteral("Enter a valid email address."));
        QCOMPARE(fieldError("join-library-phone"), QStringLiteral("This field is required."));
        QCOMPARE(find<OpacSelectField>("join-library-library")->errorText(),
                 QStringLiteral("This field is required."));
        QCOMPARE(fieldError("join-library-password"), QStringLiteral("Use at least 6 characters."));
        QCOMPARE(fieldError("join-library-confirm-password"), QStringLiteral("The passwords do not match."));
        // The library is left out here: it is a select field, and outlinedAsError looks for a text
        // field.
        for (const char* key : {"join-library-name", "join-library-email", "join-library-phone",
                                "join-library-password", "join-library-confirm-password"})
            QVERIFY2(outlinedAsError(key), key);
        // The notice must go on the tick itself, before another submit.
        find<QCheckBox>("join-library-terms")->click();
        QVERIFY(!find<OpacInlineNotice>("join-library-error"));
        type("join-library-name", "Nadia Islam");
        find<QAbstractButton>("join-library-submit")->click();
        QVERIFY(!find<OpacInlineNotice>("join-library-error")); // only the fields are invalid
        // A corrected field loses its message and its outline on the next submit, while the phone,
        // still empty, keeps its own.
        QVERIFY(fieldError("join-library-name").isEmpty() && !outlinedAsError("join-library-name"));
        QVERIFY(outlinedAsError("join-library-phone"));
        test::settle();
        // Settling first gives a wrongly sent request time to arrive; neither of the two submits
        // may have posted.
        QCOMPARE(posts(), 0);
    }

    // A good request: the body in order, the form emptied but the phone country kept, the library's
    // answer shown. Sending twice while one is on its way sends once.
    void successEmptiesTheForm() {
        makePage();
        fillValidForm();
        find<QCheckBox>("join-library-terms")->click();
        // Status 0 with a delay doesn't replace the reply, it holds the real one back for 500 ms.
        // That leaves time to look at the form while it is submitting.
        box->fail("POST", "/v1/opac/registration", {0, "", std::chrono::milliseconds(500)});
        find<QAbstractButton>("join-library-submit")->click();
        QVERIFY(page->state().submitting);
        QVERIFY(!find<QAbstractButton>("join-library-submit")->isEnabled());
        QCOMPARE(find<QAbstractButton>("join-library-submit")->text(), QStringLiteral("Submitting..."));
        QVERIFY(!find<OpacSelectField>("join-library-library")->isEnabled());
        // Tries a second and a third way to send, the method itself and Ctrl+Return in the message
        // field. Both must be ignored while the first request is under way, which the single post
        // confirms.
        page->submit();
        QTest::keyClick(find("join-library-message"), Qt::Key_Return, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().submitting, 10000);
        QCOMPARE(posts(), 1);
        const auto sent = box->lastRequest("POST", "/v1/opac/registration");
        // Expected from fillValidForm's input: name and address trimmed, password spaces kept, and
        // an untouched message sent as an empty string. The one chosen country fills three fields:
        // "+880", "Bangladesh" and "bd".
        Json expected = Json::object();
        for (const auto& [key, value] :
             std::initializer_list<std::pair<const char*, const char*>>{{"name", "Nadia Islam"},
                                                                        {"email", "nadia.islam@example.net"},
                                                                        {"phone", "01711222333"},
                                                                        {"dialing_code", "+880"},
                                                                        {"country", "Bangladesh"},
                                                                        {"country_iso", "bd"},
                                                                        {"library_id", "olaya"},
                                                                        {"password", "      "},
                                                                        {"password_confirmation", "      "},
                                                                        {"address", "Road 4, Dhanmondi"},
                                                                        {"message", ""}})
            expected[key] = value;
        // Set apart from the loop because it has to be a JSON boolean, whereas the loop writes
        // strings.
        expected["terms"] = true;
        OPAC_COMPARE_JSON(Json::parse(sent->body), expected);
        QCOMPARE(
            notice("join-library-notice"),
            QStringLiteral("Thank you. Olaya Branch will review your membership request and e-mail you."));
        for (const char* key : {"join-library-name", "join-library-email", "join-library-phone",
                                "join-library-password", "join-library-confirm-password"})
            QVERIFY2(find<OpacTextField>(key)->text().isEmpty(), key);
        QVERIFY(find<QPlainTextEdit>("join-library-address")->toPlainText().isEmpty());
        // Either no value or an empty one counts as nothing chosen.
        QVERIFY(!find<OpacSelectField>("join-library-library")->currentValue().isValid() ||
                find<OpacSelectField>("join-library-library")->currentValue().toString().isEmpty());
        QVERIFY(!find<QCheckBox>("join-library-terms")->isChecked());
        QCOMPARE(find<OpacSelectField>("join-library-phone-country")->currentValue().toString(),
                 QStringLiteral("bd"));

        // The same address again: the library's refusal, every entry kept.
        fillValidForm();
        // Has to be ticked again, since the successful submit unticked it and fillValidForm
        // doesn't touch it.
        find<QCheckBox>("join-library-terms")->click();
        find<QAbstractButton>("join-library-submit")->click();
        QTRY_VERIFY_WITH_TIMEOUT(find<OpacInlineNotice>("join-library-error"), 10000);
        QCOMPARE(notice("join-library-error"),
                 QStringLiteral(
                     "An account with this email address already exists. Sign in or reset your password."));
        // The surrounding spaces are still there: trimming applies to the data sent, not to the
        // text in the field.
        QCOMPARE(find<OpacTextField>("join-library-name")->text(), QStringLiteral(" Nadia Islam "));
    }

    // No country matches the preselected one: the three country fields go out as null.
    void unmatchedCountryIsNull() {
        // Changes only the case of the code, so this also shows that "BD" and "bd" are not treated
        // as equal.
        box->updateData("registration", [](Json& data) { data["countries"][0]["iso"] = "BD"; });
        makePage();
        // The state keeps the preselected code although the select has no row for it, which is the
        // mismatch the request has to cope with.
        QCOMPARE(page->state().countryIso.value_or(QString()), QStringLiteral("bd"));
        QCOMPARE(find<OpacSelectField>("join-library-phone-country")->selectedIndex(), -1);
        fillValidForm();
        find<QCheckBox>("join-library-terms")->click();
        find<QAbstractButton>("join-library-submit")->click();
        QTRY_VERIFY_WITH_TIMEOUT(find<OpacInlineNotice>("join-library-notice"), 10000);
        const Json body = Json::parse(box->lastRequest("POST", "/v1/opac/registration")->body);
        QVERIFY(body["dialing_code"].is_null() && body["country"].is_null() && body["country_iso"].is_null());
    }

    // Registration closed (or "true" as a text); a failed load keeps the header above its retry.
    void closedAndFailed() {
        // The text "true" must not open the form; only the boolean does, as the second half of the
        // test relies on.
        box->updateData("registration", [](Json& data) { data["registration"]["enabled"] = "true"; });
        makePage();
        QVERIFY(find<QLabel>("join-library-unavailable"));
        QCOMPARE(find<QLabel>("join-library-unavailable")->text(),
                 QStringLiteral("This library is not accepting online membership requests."));
        QVERIFY(!find("join-library-submit"));

        // The sandbox keeps its data within a test, so registration has to be opened again here.
        // Otherwise the retry would end on the closed message and the submit button would never
        // appear.
        box->updateData("registration", [](Json& data) { data["registration"]["enabled"] = true; });
        box->fail("GET", "/v1/opac/registration/settings", {500, R"({"message":"down"})"});
        makePage();
        QVERIFY(find<ErrorState>("join-library-load-error"));
        QVERIFY(find<QAbstractButton>("membership-request-page-back"));
        // The planned 500 is used up by the first load, so the retry gets the real settings.
        find<ErrorState>("join-library-load-error")
            ->findChild<QPushButton*>("opac-error-state-retry")
            ->click();
        QTRY_VERIFY_WITH_TIMEOUT(find("join-library-submit"), 10000);
    }

    // The sign-in screen's join button opens the page above it; its back control returns.
    void fromTheSignInScreen() {
        // Uses neither host nor page: the app creates its own screens. It starts at the sign-in
        // screen because init cleared the stored session.
        auto app = std::make_unique<OpacApp>();
        app->resize(1200, 900);
        app->start();
        app->show();
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<OpacLoginExperience*>(app->currentScreen()), 15000);
        auto* login = qobject_cast<OpacLoginExperience*>(app->currentScreen());
        auto* join = login->findChild<QPushButton*>("login-join");
        // The button exists before it is shown, so finding it isn't enough to click it.
        QTRY_VERIFY_WITH_TIMEOUT(join->isVisible(), 15000);
        join->click();
        // Looked up without waiting: the page must exist as soon as the click returns.
        auto* joinPage = app->findChild<JoinLibraryPage*>();
        QVERIFY(joinPage);
        QTRY_VERIFY(joinPage->isVisible());
        QVERIFY(!login->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(joinPage->state().settings == JoinLibraryPageState::Settings::Loaded, 15000);
        // Switches the language while the page is open, so that going back and opening the page
        // again both happen in Arabic.
        app->_setLocale(QStringLiteral("ar"));
        joinPage->findChild<QAbstractButton*>("membership-request-page-back")->click();
        QTRY_VERIFY(login->isVisible());
        // Going back must delete the page, not just hide it. Deletion may come later through the
        // event loop, hence the wait, and from here on joinPage has to be looked up again.
        QTRY_VERIFY(!app->findChild<JoinLibraryPage*>());
        join->click();
        joinPage = app->findChild<JoinLibraryPage*>();
        QTRY_VERIFY(joinPage && joinPage->isVisible());
        // The second page must be built in the language chosen since the first one was opened.
        QVERIFY(joinPage->findChild<QCheckBox*>("join-library-terms")->text() ==
                OpacStrings::get("ar", "acceptTerms"));
        joinPage->findChild<QAbstractButton*>("membership-request-page-back")->click();
        QTRY_VERIFY(login->isVisible());
        QTRY_VERIFY(!app->findChild<JoinLibraryPage*>());
    }
};

// The test class is declared in a .cpp file, so its generated meta-object code has to be included
// here, after the class.
QTEST_MAIN(TestJoinLibraryPage)
#include "test_join_library_page.moc"
