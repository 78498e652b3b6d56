// The update notice with its banner and the update page, against the sandbox's release service.
#include "core/opac_strings.h"
#include "update/opac_software_update_page.h"
#include "update/opac_update_banner.h"
#include "update/opac_update_widgets.h"

#include "core/opac_platform.h"
#include "widgets/opac_confirmation_dialog.h"
#include "widgets/opac_message_area.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_snack_bar.h"

#include "fake_plugins.h"
#include "opac_test_util.h"
#include "sandbox.h"
#include "test_support.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace opac;
using sandbox::Response;
using sandbox::Stream;

namespace {

// The answer of the release check for an update that may be postponed, as it has no status. Its
// download address leads nowhere; tests that install put the sandbox's address in its place.
const Json kOptional = {{"update_available", true},
                        {"latest_version", "1.2.0"},
                        {"build_number", 50},
                        {"release_notes", "Faster search."},
                        {"download_url", "https://127.0.0.1:1/missing.exe"},
                        {"sha256", "00"},
                        {"checked_at", "2026-12-16T09:30:00Z"}};

// Works on a copy, so kOptional stays as the other tests expect it.
Json required() {
    Json answer = kOptional;
    answer["status"] = "required";
    return answer;
}

// A window with a message area above the page, as the shell stands.
struct Window {
    // Area, layout and whatever a test adds below are children of this widget. They are deleted
    // with it at the end of the test, which is why plain pointers are enough.
    QWidget window;
    OpacMessageArea* area;
    QVBoxLayout* layout;
    Window() {
        // The expected texts are English, whatever the language of the machine.
        opacSetLanguageOn(&window, "en");
        layout = new QVBoxLayout(&window);
        area = new OpacMessageArea(&window);
        layout->addWidget(area);
        window.resize(1000, 700);
        window.show();
    }
};

// The labels shown now. A label that a render has just put in a shown layout is shown once the
// layout's queued show is delivered: that is done first.
QStringList texts(const QWidget* widget) {
    QCoreApplication::sendPostedEvents();
    QStringList out;
    for (const QLabel* label : widget->findChildren<QLabel*>()) {
        // isVisibleTo() asks whether the label would show if its window did. It leaves out hidden
        // labels and still works for a host that was never shown, as in releaseNotes().
        if (label->isVisibleTo(widget->window()) && !label->text().isEmpty())
            out << label->text();
    }
    return out;
}

// Finds a button by its object name and gives null when there is none, which the tests use to
// prove that an action is not offered. They look it up anew for each use instead of keeping the
// pointer, so a page that rebuilds its buttons does no harm.
QPushButton* button(const QWidget* widget, const char* key) {
    return widget->findChild<QPushButton*>(QString::fromLatin1(key));
}

// The dialog may appear some time after the click that asks for it, so this waits for it before
// pressing one of its buttons.
void answerConfirmation(bool confirm) {
    QTRY_VERIFY(OpacConfirmationDialog::current());
    QTest::mouseClick(confirm ? OpacConfirmationDialog::current()->confirmButton()
                              : OpacConfirmationDialog::current()->cancelButton(),
                      Qt::LeftButton);
}

sandbox::Failure failure(int status) {
    sandbox::Failure failure;
    failure.status = status;
    return failure;
}

// Passes build 43 and version 1.1.41, both below the 50 and 1.2.0 of kOptional, so the answer
// counts as newer.
OpacRelease releaseFrom(const Json& answer) {
    return OpacRelease::fromJson(answer, 43, "1.1.41");
}

} // namespace

// Two servers play two parts: _box answers the release check over plain HTTP, and _https delivers
// the installer, which has to come over a secure connection. A test sets the release data in _box,
// creates a banner or a page in a Window, clicks its buttons and waits for the state to follow.
// The launcher and the exit hook are set once for all tests, as no test here gets as far as a
// started installer.
class TestUpdateScreens : public QObject {
    Q_OBJECT

    std::unique_ptr<opac::test::FakePlatform> _platform;
    std::unique_ptr<sandbox::Sandbox> _box;
    std::unique_ptr<sandbox::Sandbox> _https;

    // Counts the requests since init() cleared the record. Calling rfind with position 0 tests for
    // the prefix alone and does not search the rest of the path.
    int downloads() const {
        int n = 0;
        for (const auto& r : _https->requests())
            n += r.path.rfind("/downloads/", 0) == 0 ? 1 : 0;
        return n;
    }

private Q_SLOTS:
    void initTestCase() {
        opac::test::isolateTestEnvironment();
        _platform = std::make_unique<opac::test::FakePlatform>();
        OpacPlatform::setRegistrar(&_platform->registrar);
        _box = std::make_unique<sandbox::Sandbox>();
        QVERIFY(_box->start());
        sandbox::Sandbox::Options options;
        options.https = true;
        _https = std::make_unique<sandbox::Sandbox>(options);
        QVERIFY(_https->start());
        // The installer's server has a certificate from its own authority, which the client has to
        // trust before a download can begin.
        opac::test::trustCertificateAuthority(QByteArray::fromStdString(_https->caCertificatePem()));
        // An installer that stalls after its first bytes, so that an installation stays running.
        _https->route("GET", "/downloads/slow.exe", [](const auto&, auto&) {
            Response response;
            response.contentType = "application/octet-stream";
            Stream stream;
            stream.data = std::string(100'000, 'x');
            // The first piece holds 42,000 of 100,000 bytes, so progress stands at exactly 42%
            // while the server pauses for three seconds. With an inactivity limit of one second
            // the client gives up within that pause, which gives the tests a steady state to look
            // at and then a certain failure.
            stream.pauseAfter = 42'000;
            stream.pause = std::chrono::milliseconds(3000);
            stream.chunkSize = 42'000;
            response.stream = stream;
            return response;
        });
        OpacBuildConfig config;
        // The address is read after start(), when the server is running.
        config.apiBaseUrl = QString::fromStdString(_box->baseUrl());
        OpacPlatform::setConfig(config);
        // Even a download that came through would start nothing here, and the empty exit hook
        // keeps the test process alive.
        OpacUpdateService::setLauncher(std::make_shared<OpacUnsupportedLauncher>());
        OpacUpdateService::setExitHook([](int) {});
    }

    void init() {
        _box->setData("releases", kOptional);
        // A failure that no request has used up would otherwise hit the first check of the next
        // test.
        _box->clearFailures();
        _https->clearRequests();
        // Takes back the limit of 1000 ms that the two installation tests set.
        OpacUpdateService::setDownloadInactivityMs(0);
    }

    void noticeShowsTheBannerOnlyForAnUpdate() {
        Window window;
        _box->setData("releases", Json{{"update_available", false}});
        showOpacUpdateNotice(&window.window);
        // A fixed wait is needed, as the absence of a banner is true from the start: QTRY_VERIFY
        // would pass at once, before the answer had arrived.
        QTest::qWait(300);
        QVERIFY(!window.area->currentBanner());

        // A check that fails has to stay as silent as one that finds nothing, since the user did
        // not ask for it here.
        _box->fail("GET", "/v1/software-releases/check", failure(503));
        showOpacUpdateNotice(&window.window);
        QTest::qWait(300);
        QVERIFY(!window.area->currentBanner());

        _box->setData("releases", kOptional);
        showOpacUpdateNotice(&window.window);
        QTRY_VERIFY(window.area->currentBanner());
        auto* banner = qobject_cast<OpacUpdateBanner*>(window.area->currentBanner());
        QVERIFY(banner);
        // The characters U+2068 and U+2069 isolate the version from the text around it, so its
        // digits and dots keep their order inside a right-to-left sentence too.
        QVERIFY(texts(banner).contains(QStringLiteral("A new OPAC update is available. \u20681.2.0\u2069")));
        QVERIFY(banner->remindButton());

        // Postponing hides it.
        QTest::mouseClick(banner->remindButton(), Qt::LeftButton);
        QTRY_VERIFY(!window.area->currentBanner());
    }

    void bannerRowFollowsTheWidth() {
        Window window;
        auto* banner = new OpacUpdateBanner(OpacUpdateService(), releaseFrom(kOptional), {}, window.area);
        window.area->showBanner(banner);
        window.window.resize(1400, 400);
        for (const int width : {759, 760}) {
            // The limit applies to the width inside the margins, so they are added on top: with
            // margins of 16 on both sides, 759 becomes a banner 791 wide. The two widths lie on
            // either side of the limit, and 760 itself already gives one row.
            banner->resize(width + banner->contentsMargins().left() + banner->contentsMargins().right(), 200);
            QCOMPARE(banner->oneRow(), width >= 760);
            window.window.layout()->activate();
        }
        auto* required =
            new OpacUpdateBanner(OpacUpdateService(), releaseFrom(::required()), {}, window.area);
        window.area->showBanner(required);
        // A required update cannot be put off, so the button is missing altogether, not just
        // disabled.
        QVERIFY(!required->remindButton());
        QVERIFY(required->whatsNewButton() && required->updateButton());
    }

    // A switch of the window's language while the notice is shown reaches its texts.
    void bannerFollowsTheLanguage() {
        Window window;
        auto* banner = new OpacUpdateBanner(OpacUpdateService(), releaseFrom(kOptional), {}, window.area);
        window.area->showBanner(banner);
        const QString english = banner->updateButton()->text();
        QCOMPARE(english, OpacStrings::get(QStringLiteral("en"), QStringLiteral("updateNow")));
        opacSetLanguageOn(&window.window, QStringLiteral("ar"));
        // Qt passes a changed locale on to the child widgets with a LocaleChange event. The
        // language is set first, so texts read again on that event already find Arabic.
        window.window.setLocale(QLocale(QStringLiteral("ar")));
        const QString arabic = OpacStrings::get(QStringLiteral("ar"), QStringLiteral("updateNow"));
        // Were the two texts equal, for instance through a missing translation, the checks below
        // would pass without any switch.
        QVERIFY(arabic != english);
        QCOMPARE(banner->updateButton()->text(), arabic);
        QCOMPARE(banner->whatsNewButton()->text(),
                 OpacStrings::get(QStringLiteral("ar"), QStringLiteral("whatsNew")));
        // The sentence may share a label with the version, so the labels are joined and searched
        // for the part instead of compared whole.
        QVERIFY(texts(banner)
                    .join(QLatin1Char(' '))
                    .contains(OpacStrings::get(QStringLiteral("ar"), QStringLiteral("updateAvailable"))));
    }

    // Confirmed, the buttons stay off while the installer arrives; a failure gives them back and says so.
    void bannerInstallation() {
        Window window;
        Json answer = kOptional;
        answer["download_url"] = _https->baseUrl() + "/downloads/slow.exe";
        // Shorter than the three-second pause of slow.exe, so the stall counts as a failure before
        // the server goes on.
        OpacUpdateService::setDownloadInactivityMs(1000);
        auto* banner = new OpacUpdateBanner(OpacUpdateService(), releaseFrom(answer), {}, window.area);
        window.area->showBanner(banner);

        QTest::mouseClick(banner->updateButton(), Qt::LeftButton);
        // Declined first: the click alone must not begin anything.
        answerConfirmation(false);
        // Gives a download started by mistake the time to reach the server, where downloads()
        // would count it.
        QTest::qWait(100);
        QVERIFY(!banner->installing());
        QCOMPARE(downloads(), 0);

        QTest::mouseClick(banner->updateButton(), Qt::LeftButton);
        answerConfirmation(true);
        QTRY_VERIFY(banner->installing());
        QVERIFY(!banner->updateButton()->isEnabled());
        QVERIFY(!banner->whatsNewButton()->isEnabled());
        QVERIFY(!banner->remindButton()->isEnabled());
        QVERIFY(banner->progress()->isVisibleTo(banner));
        // 42,000 of 100,000 bytes have arrived and the server is pausing, so the text holds still
        // long enough to be compared.
        QTRY_COMPARE(banner->progress()->text(), QStringLiteral("Downloading update: 42%"));
        // The download stalls longer than the inactivity limit: the installation fails.
        QTRY_VERIFY_WITH_TIMEOUT(!banner->installing(), 5000);
        // After the failure the user can try again from the same banner, without a new check.
        QVERIFY(banner->updateButton()->isEnabled());
        QVERIFY(OpacSnackBar::shownIn(banner));
        QCOMPARE(OpacSnackBar::shownIn(banner)->message(),
                 QStringLiteral("The update could not be installed. Check your connection and try again."));
    }

    // Covers the three ranges of the value: none yet, below 1.0, and 1.0 or more. The percentage
    // is cut off, not rounded, so 0.999999 gives 99% and a full 100% is never claimed while bytes
    // are missing; from 1.0 on, 1.5 included, the text speaks of verifying.
    void progressTexts() {
        QCOMPARE(OpacUpdateProgress::textFor("en", std::nullopt), "Preparing update...");
        QCOMPARE(OpacUpdateProgress::textFor("en", 0.0), "Downloading update: 0%");
        QCOMPARE(OpacUpdateProgress::textFor("en", 0.42), "Downloading update: 42%");
        QCOMPARE(OpacUpdateProgress::textFor("en", 0.999999), "Downloading update: 99%");
        QCOMPARE(OpacUpdateProgress::textFor("en", 1.0), "Download complete. Verifying update...");
        QCOMPARE(OpacUpdateProgress::textFor("en", 1.5), "Download complete. Verifying update...");
    }

    // A release with a single text of notes gives one entry under its latest version. Notes made
    // of blanks count as none, so the list shows its substitute sentence instead of an empty area.
    void releaseNotes() {
        OpacRelease release = releaseFrom(kOptional);
        QCOMPARE(OpacReleaseNotesList::notesOf(release).size(), 1);
        QCOMPARE(OpacReleaseNotesList::notesOf(release)[0].version, "1.2.0");
        release.releaseNotes = "  ";
        QWidget host;
        opacSetLanguageOn(&host, "en");
        OpacReleaseNotesList list(release, 320, &host);
        QVERIFY(texts(&list).contains("Release notes are unavailable."));
    }

    void pageUpToDate() {
        _box->setData("releases", Json{{"update_available", false}, {"checked_at", "2026-12-16T09:30:00Z"}});
        Window window;
        auto* page = new OpacSoftwareUpdatePage({}, &window.window);
        window.layout->addWidget(page);
        // The page begins its check by itself, without a click. Both conditions are awaited: a
        // release alone could be seen while the page is still busy, and an ended check alone could
        // have failed.
        QTRY_VERIFY(page->release() && !page->checking());
        const QStringList shown = texts(page);
        QVERIFY(shown.contains("Vellora OPAC is up to date."));
        QVERIFY(shown.contains("Current version"));
        QVERIFY(shown.contains("Last checked"));
        // With no update there is no newer version to name, and neither postponing nor installing
        // is offered; checking again stays possible.
        QVERIFY(!shown.contains("Latest version"));
        QVERIFY(button(page, "software-update-check")->isEnabled());
        QVERIFY(!button(page, "software-update-later"));
        QVERIFY(!button(page, "software-update-install"));
    }

    void pageFailedChecks() {
        _box->fail("GET", "/v1/software-releases/check", failure(500));
        Window window;
        auto* page = new OpacSoftwareUpdatePage({}, &window.window);
        window.layout->addWidget(page);
        QTRY_VERIFY(!page->checking());
        QVERIFY(!page->release());
        // The text is awaited separately from the state, because the labels may follow the end of
        // the check a little later.
        QTRY_VERIFY(texts(page).contains("Unable to check for updates. Try again when online."));
        QVERIFY(button(page, "software-update-check"));
        QVERIFY(!button(page, "software-update-install"));

        // A successful check, then a failed one: the release stays, the failure is added.
        QTest::mouseClick(button(page, "software-update-check"), Qt::LeftButton);
        // The failure set above was used up by the page's first check, so this one gets the
        // kOptional answer from init().
        QTRY_VERIFY(page->release() && !page->checking());
        QVERIFY(!page->errorKey());
        _box->fail("GET", "/v1/software-releases/check", failure(500));
        QTest::mouseClick(button(page, "software-update-check"), Qt::LeftButton);
        QTRY_VERIFY(!page->checking());
        // A failed check says nothing about the release found before, so its notes remain on the
        // page together with the error.
        QVERIFY(page->release());
        QTRY_VERIFY(texts(page).contains("Unable to check for updates. Try again when online."));
        QVERIFY(texts(page).contains("Faster search."));
    }

    void pagePostpones() {
        // Declared before the window, so it outlives the page whose callback refers to it.
        int backs = 0;
        Window window;
        auto* page = new OpacSoftwareUpdatePage([&backs] { ++backs; }, &window.window);
        window.layout->addWidget(page);
        QTRY_VERIFY(page->release() && !page->checking());
        QVERIFY(texts(page).contains("Latest version"));
        QTest::mouseClick(button(page, "software-update-later"), Qt::LeftButton);
        // Postponing leads back exactly once; the count would show a callback that was run twice.
        QTRY_COMPARE(backs, 1);
        QVERIFY(OpacSnackBar::shownIn(page));
        QCOMPARE(OpacSnackBar::shownIn(page)->message(), "The update was postponed for this session.");
    }

    void pageRequiredAndInstalling() {
        Json answer = required();
        answer["download_url"] = _https->baseUrl() + "/downloads/slow.exe";
        _box->setData("releases", answer);
        OpacUpdateService::setDownloadInactivityMs(1000);
        Window window;
        auto* page = new OpacSoftwareUpdatePage({}, &window.window);
        window.layout->addWidget(page);
        QTRY_VERIFY(page->release() && !page->checking());
        // As in the banner, a required update offers no way to postpone it.
        QVERIFY(!button(page, "software-update-later"));

        QTest::mouseClick(button(page, "software-update-install"), Qt::LeftButton);
        answerConfirmation(false);
        QTest::qWait(100);
        QVERIFY(!page->installing());
        // The declined confirmation must not have sent a request, not even one whose result is
        // thrown away.
        QCOMPARE(downloads(), 0);

        QTest::mouseClick(button(page, "software-update-install"), Qt::LeftButton);
        answerConfirmation(true);
        QTRY_VERIFY(page->installing());
        // Checking is off as well during the installation, so the release cannot change beneath
        // the running download.
        QVERIFY(!button(page, "software-update-check")->isEnabled());
        QVERIFY(!button(page, "software-update-install")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!page->installing(), 5000);
        // The page keeps the key of the message, not its words; the text is looked up when it is
        // shown, as the next check confirms.
        QCOMPARE(page->errorKey(), std::optional<QString>("updateInstallFailed"));
        QTRY_VERIFY(
            texts(page).contains("The update could not be installed. Check your connection and try again."));
        // The failed installation has to leave a way to try again, above all here, where
        // postponing is not offered.
        QVERIFY(button(page, "software-update-install")->isEnabled());
    }
};

// Widgets need a full QApplication, unlike the installation tests, which get by without a user
// interface.
QTEST_MAIN(TestUpdateScreens)
#include "test_update_screens.moc"
