// The digital shelf against the sandbox: what a load shows, which load the screen follows, the
// expiry reload, and opening a loan's content (the grant, the encrypted copy, the reader, the audio
// player, the download and the system's handler).
#include "core/opac_api.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "digital/digital_cache.h"
#include "digital/digital_document_reader.h"
#include "digital/digital_library_page.h"
#include "digital/digital_shelf.h"
#include "fake_audio_backend.h"
#include "fake_plugins.h"
#include "opac_test_util.h"
#include "sandbox.h"
#include "test_support.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_select_field.h"
#include "widgets/opac_snack_bar.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSettings>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

using namespace opac;
using sandbox::Json;

namespace {

// Every snack bar shown in a window, in order: a plain bar closes after four seconds, which a loaded
// machine can let pass before a test looks.
class SnackRecorder : public QObject {
public:
    QStringList messages;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ChildPolished) {
            if (auto* bar = qobject_cast<OpacSnackBar*>(static_cast<QChildEvent*>(event)->child()))
                messages << bar->message();
        }
        return QObject::eventFilter(watched, event);
    }
};

class TestDigitalLibraryPage : public QObject {
    Q_OBJECT
    std::unique_ptr<test::FakePlatform> platform;
    std::unique_ptr<sandbox::Sandbox> box;
    std::unique_ptr<OpacApi> api;
    std::unique_ptr<QWidget> window;
    OpacRouteHost* host = nullptr;
    QPointer<DigitalLibraryPage> page;
    std::shared_ptr<test::FakeAudio> audio;
    SnackRecorder snacks;
    int readingListsOpened = 0;

    void signIn(const std::string& memberId = "m-417") {
        platform->secureStorage.values.insert(QStringLiteral("opac_token"),
                                              QString::fromStdString(box->issueToken(memberId)));
    }

    void show(const QString& language = QStringLiteral("en")) {
        window = std::make_unique<QWidget>();
        opacSetLanguageOn(window.get(), language);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        host = new OpacRouteHost(window.get());
        layout->addWidget(host);
        window->resize(1400, 900);
        window->installEventFilter(&snacks);
        page = new DigitalLibraryPage(
            api.get(), [] {}, [this] { ++readingListsOpened; });
        page->setAudioBackendFactory(
            [this](QString*) { return std::make_unique<test::FakeAudioBackend>(audio); });
        host->setBase(page);
        window->show();
        QTRY_VERIFY_WITH_TIMEOUT(page->loadDone(), 20000);
        test::settle();
    }

    // Waits for the newest load to have completed, and the action to have ended.
    void settled() {
        QTRY_VERIFY_WITH_TIMEOUT(page->loadDone() && page->busyKey().isEmpty(), 20000);
        test::settle();
    }

    template <typename T> T* find(const QString& key) const { return page->findChild<T*>(key); }

    void press(const QString& key) {
        auto* button = find<QPushButton>(key);
        QVERIFY2(button, qPrintable(key));
        QVERIFY2(button->isEnabled(), qPrintable(key));
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The last snack bar shown since the last call, or nothing.
    QString snack() {
        const QString last = snacks.messages.isEmpty() ? QString() : snacks.messages.last();
        snacks.messages.clear();
        return last;
    }

    std::vector<sandbox::RecordedRequest> requests(const std::string& method,
                                                   const std::string& prefix) const {
        std::vector<sandbox::RecordedRequest> out;
        for (const auto& request : box->requests())
            if (request.method == method && request.path.rfind("/v1/opac" + prefix, 0) == 0)
                out.push_back(request);
        return out;
    }

    // Replaces Ayesha's shelf with `loans` (all active unless they say otherwise).
    void setLoans(const std::vector<Json>& loans) {
        box->updateData("digital_loans", [&](Json& data) {
            data["loans"] = Json::object();
            for (Json loan : loans) {
                loan["memberId"] = "m-417";
                if (!loan.contains("status"))
                    loan["status"] = "active";
                if (!loan.contains("expiresAt"))
                    loan["expiresAt"] = "2030-01-01T00:00:00Z";
                data["loans"][loan["id"].get<std::string>()] = loan;
            }
        });
    }

    QStringList temporaryCopies() const {
        return QDir(DigitalCache::instance().temporaryFolder())
            .entryList({QStringLiteral("opac-*")}, QDir::Files);
    }

    DigitalDocumentReaderPage* reader() const {
        return host ? qobject_cast<DigitalDocumentReaderPage*>(host->topRoute()) : nullptr;
    }

private Q_SLOTS:
    void initTestCase() {
        test::isolateTestEnvironment();
        platform = std::make_unique<test::FakePlatform>();
        OpacPlatform::setRegistrar(&platform->registrar);
        api = std::make_unique<OpacApi>();
    }

    void init() {
        box = std::make_unique<sandbox::Sandbox>();
        QVERIFY(box->start());
        OpacPlatform::setConfig({QString::fromStdString(box->baseUrl()), QString(), QStringLiteral("opac")});
        platform->secureStorage.values.clear();
        platform->urlLauncher.launched.clear();
        platform->urlLauncher.openedFiles.clear();
        platform->fileSelector.answers.clear();
        opacPreferences().setValue(QStringLiteral("opac_tenant"), QStringLiteral("crescent"));
        audio = std::make_shared<test::FakeAudio>();
        snacks.messages.clear();
        opacOverrideDigitalBuiltInAudioPlayer(std::nullopt);
        test::clearLog();
    }

    void cleanup() {
        window.reset();
        OpacPlatform::setClock({});
        test::await(DigitalCache::instance().purgeAll());
    }

    void aLoadShowsBothSectionsAndTheCollection() {
        signIn();
        show();
        // Four requests, the loan pages eight at a time from the shelf.
        QCOMPARE(requests("GET", "/digital/resources").size(), size_t(1));
        QCOMPARE(requests("GET", "/shelves").size(), size_t(1));
        const auto loans = requests("GET", "/digital/loans");
        QCOMPARE(loans.size(), size_t(2));
        QCOMPARE(QString::fromStdString(loans[0].target).section(u'?', 1).split(u'&').mid(1),
                 (QStringList{"page=1", "per_page=8", "shelf=1"}));

        QCOMPARE(find<QLabel>("digital-active-page")->text(), QStringLiteral("Page 1 of 2"));
        QCOMPARE(find<QLabel>("digital-history-page")->text(), QStringLiteral("Page 1 of 2"));
        QVERIFY(!find<QToolButton>("digital-active-previous")->isEnabled());
        QVERIFY(find<QToolButton>("digital-active-next")->isEnabled());
        QCOMPARE(find<QWidget>("digital-active-loans")
                     ->findChildren<QFrame*>(QRegularExpression("^digital-loan-dl-[0-9]+$"))
                     .size(),
                 8);

        // Progress beyond 100 is a full bar; audio reads "Listen now"; every active card has the
        // reading-list field.
        auto* bar = find<QProgressBar>("digital-loan-progress-dl-315");
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(bar->accessibleName(), QStringLiteral("Reading progress 100%"));
        QCOMPARE(find<QPushButton>("digital-loan-read-dl-320")->text(), QStringLiteral("Listen now"));
        QCOMPARE(find<QPushButton>("digital-loan-read-dl-315")->text(), QStringLiteral("Read now"));
        QVERIFY(find<OpacSelectField>("loan-shelf-dl-315-"));
        QVERIFY(find<QLabel>("digital-loan-expiry-dl-315")->text().startsWith(QStringLiteral("Expires: ")));

        // "Returned " shows its badge but no clear button; "cancelled" neither; "returned" both.
        QVERIFY(find<QWidget>("digital-loan-status-dl-293"));
        QVERIFY(!find<QPushButton>("digital-loan-clear-dl-293"));
        QVERIFY(!find<QWidget>("digital-loan-status-dl-294"));
        QVERIFY(!find<QPushButton>("digital-loan-clear-dl-294"));
        QCOMPARE(find<QPushButton>("digital-loan-clear-dl-291")->text(), QStringLiteral("Clear from shelf"));
        QVERIFY(!find<QPushButton>("digital-loan-read-dl-291"));

        // The collection: "Read now" for what is open to members, else "Borrow".
        QCOMPARE(find<QPushButton>("digital-resource-action-dr-1032")->text(), QStringLiteral("Read now"));
        QCOMPARE(find<QPushButton>("digital-resource-action-dr-1010")->text(), QStringLiteral("Borrow"));
        press("digital-manage-reading-lists");
        QCOMPARE(readingListsOpened, 1);
    }

    void aMemberWithoutLoansOrListsSeesTheEmptyTexts() {
        signIn("m-982");
        show();
        QCOMPARE(find<QLabel>("digital-active-empty")->text(), QStringLiteral("You have no digital loans."));
        QVERIFY(find<QLabel>("digital-history-empty"));
        QVERIFY(!find<QLabel>("digital-active-page"));
        box->setData("digital", Json{{"data", Json::array()}});
        QTest::keyClick(page, Qt::Key_F5);
        settled();
        QCOMPARE(find<QLabel>("digital-no-resources")->text(),
                 QStringLiteral("No digital resources are available."));
        // Pulling the list on past its top with the wheel loads it again; one notch does not.
        QWidget* viewport = page->findChild<QScrollArea*>()->viewport();
        const auto notch = [viewport] {
            QWheelEvent wheel(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(),
                              QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(viewport, &wheel);
        };
        const int loads = page->loadsStarted();
        notch();
        QCOMPARE(page->loadsStarted(), loads);
        notch();
        notch();
        QCOMPARE(page->loadsStarted(), loads + 1);
        settled();
    }

    void aFailedLoadShowsTheErrorAndRetries() {
        signIn();
        box->fail("GET", "/v1/opac/shelves", sandbox::Failure{500, "{}"});
        show();
        QVERIFY(page->loadFailed());
        QVERIFY(find<QWidget>("digital-error"));
        QVERIFY(!find<QWidget>("digital-shelf-header"));
        QTest::mouseClick(find<QWidget>("digital-error")->findChild<QPushButton*>(), Qt::LeftButton);
        settled();
        QVERIFY(!page->loadFailed());
        QVERIFY(find<QWidget>("digital-shelf-header"));
    }

    void theNewestLoadWinsOverASlowerOlderOne() {
        signIn();
        show();
        // The first reload fails, but only after the second has been shown.
        box->fail("GET", "/v1/opac/digital/resources",
                  sandbox::Failure{500, "{}", std::chrono::milliseconds(1500)});
        box->clearRequests();
        QTest::keyClick(page, Qt::Key_F5);
        QVERIFY(find<QWidget>("digital-loading"));
        // The failure goes to the first request the sandbox sees: the second reload waits until the
        // first one's request has arrived.
        QTRY_COMPARE(requests("GET", "/digital/resources").size(), size_t(1));
        QTest::keyClick(page, Qt::Key_F5);
        settled();
        QCOMPARE(page->loadsStarted(), 3);
        QVERIFY(find<QWidget>("digital-resource-grid"));
        QTest::qWait(2000);
        QVERIFY(!page->loadFailed());
        QVERIFY(!find<QWidget>("digital-error"));
        QVERIFY(find<QWidget>("digital-resource-grid"));
    }

    void aPageClearedEmptyShowsTheLastPageThereIs() {
        signIn();
        show();
        QTest::mouseClick(find<QToolButton>("digital-history-next"), Qt::LeftButton);
        settled();
        QCOMPARE(page->historyPage(), 2);
        QCOMPARE(find<QLabel>("digital-history-page")->text(), QStringLiteral("Page 2 of 2"));
        box->clearRequests();
        press("digital-loan-clear-dl-299");
        settled();
        QCOMPARE(snack(), QStringLiteral("Removed from your digital shelf."));
        QCOMPARE(requests("DELETE", "/digital/loans/dl-299/shelf").size(), size_t(1));
        QStringList asked;
        for (const auto& request : requests("GET", "/digital/loans"))
            if (request.target.find("status=history") != std::string::npos)
                asked << QString::fromStdString(request.target).section(u'&', 1, 1);
        QCOMPARE(asked, (QStringList{"page=2", "page=1"}));
        QCOMPARE(page->historyPage(), 1);
        QVERIFY(!find<QLabel>("digital-history-page")); // one page left: no paging row
    }

    void itReloadsJustAfterTheNextExpiry() {
        signIn();
        // Far enough for the first load to land before it, on a loaded machine and under the
        // sanitizers too; a load that ends after it finds the loan expired and arms nothing.
        constexpr int kSoonMs = 2500 * test::kBuildSlowdown;
        const QDateTime soon = QDateTime::currentDateTimeUtc().addMSecs(kSoonMs);
        setLoans({Json{{"id", "dl-1"},
                       {"title", "Soon gone"},
                       {"format", "pdf"},
                       {"expiresAt", soon.toString(Qt::ISODateWithMs).toStdString()},
                       {"actions", {{"canRead", true}, {"canReturn", true}}}},
                  Json{{"id", "dl-2"}, {"title", "Later"}, {"format", "epub"}}});
        show();
        QVERIFY(page->expiryReloadScheduled());
        QVERIFY(find<QLabel>("digital-loan-expiry-dl-1"));
        QCOMPARE(page->loadsStarted(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(page->loadsStarted(), 2, kSoonMs + 10000);
        QVERIFY(QDateTime::currentDateTimeUtc() >= soon.addMSecs(25));
        settled();
        // Now the backend reports it as expired: a history card without expiry or buttons.
        QVERIFY(!find<QLabel>("digital-loan-expiry-dl-1"));
        QVERIFY(!find<QPushButton>("digital-loan-read-dl-1"));
        QVERIFY(find<QPushButton>("digital-loan-clear-dl-1"));
        QVERIFY(page->expiryReloadScheduled()); // dl-2 ends in 2030: reached in steps
    }

    void anExpiredLoanSendsNothing() {
        signIn();
        show();
        box->clearRequests();
        // The card was built while the loan was active; now it has ended.
        OpacPlatform::setClock([] { return QDateTime(QDate(2031, 1, 1), QTime(0, 0), Qt::UTC); });
        const int loads = page->loadsStarted();
        press("digital-loan-read-dl-315");
        QCOMPARE(snack(), QStringLiteral(
                              "This digital loan has expired. Its access controls are no longer available."));
        QCOMPARE(page->loadsStarted(), loads + 1);
        settled();
        // Cards built now show no controls for the ended loans.
        QVERIFY(!find<QPushButton>("digital-loan-read-dl-315"));
        QVERIFY(!find<QLabel>("digital-loan-expiry-dl-315"));
        QVERIFY(requests("POST", "/digital/loans").empty());
        QVERIFY(requests("DELETE", "/digital/loans").empty());
    }

    void aCachedPdfOpensFromItsPrivateCopyUntilTheReaderCloses() {
        signIn();
        show();
        box->clearRequests();
        press("digital-loan-read-dl-315");
        QTRY_VERIFY_WITH_TIMEOUT(reader(), 20000);
        QCOMPARE(page->busyKey(), QStringLiteral("dl-315-stream"));
        QCOMPARE(find<QPushButton>("digital-loan-read-dl-315")->text(), QStringLiteral("Working..."));
        QVERIFY(!find<QPushButton>("digital-loan-download-dl-317")->isEnabled());
        // The grant, then the content with none of the backend's headers.
        const auto grants = requests("POST", "/digital/loans/dl-315/grant");
        QCOMPARE(grants.size(), size_t(1));
        QCOMPARE(QString::fromStdString(grants[0].body), QStringLiteral("{\"purpose\":\"stream\"}"));
        const auto content = requests("GET", "/digital/access/");
        QCOMPARE(content.size(), size_t(1));
        for (const char* header :
             {"authorization", "x-opac-tenant", "x-opac-client", "x-opac-member", "cookie"})
            QVERIFY2(!content[0].header(header), header);
        // The reader reads the decrypted copy in the private folder.
        QVERIFY(reader()->uri.isLocalFile());
        const QString copy = reader()->uri.toLocalFile();
        QCOMPARE(QFileInfo(copy).absolutePath(),
                 QDir(DigitalCache::instance().temporaryFolder()).absolutePath());
        QVERIFY(QFile::exists(copy));
        QCOMPARE(reader()->format, QStringLiteral("pdf"));
        // Its progress goes to the loan.
        test::await(reader()->onProgress(130, QStringLiteral("4")));
        QCOMPARE(
            QString::fromStdString(requests("PUT", "/digital/loans/dl-315/progress").back().body),
            QStringLiteral("{\"progress\":100.0,\"position\":\"4\",\"metadata\":{\"layout\":\"built_in\"}}"));

        opacCloseRoute(reader());
        settled();
        QVERIFY(!QFile::exists(copy));
        QVERIFY(test::logTexts().contains(QStringLiteral("Digital content cached securely for loan dl-315")));
    }

    void anOpenResourceGoesStraightToTheReader() {
        signIn();
        show();
        press("digital-resource-action-dr-1032");
        QTRY_VERIFY_WITH_TIMEOUT(reader(), 20000);
        QCOMPARE(reader()->format, QStringLiteral("epub"));
        QVERIFY(reader()->uri.isLocalFile()); // the resource allows an offline copy
        QVERIFY(page->busyKey().endsWith(QStringLiteral("-stream")));
        opacCloseRoute(reader());
        settled();
        QCOMPARE(requests("POST", "/digital/resources/dr-1032/open").size(), size_t(1));
        QVERIFY(temporaryCopies().isEmpty());
        // An open that gives a loan without an id asks for no grant.
        box->setData("digital_switches", Json{{"loanWithoutId", true}});
        box->clearRequests();
        snack();
        press("digital-resource-action-dr-1032");
        settled();
        QCOMPARE(snack(), QStringLiteral("Unable to open this digital resource."));
        QVERIFY(requests("POST", "/digital/loans").empty());
    }

    void anAudioLoanPlaysInTheAudioPage() {
        signIn();
        show();
        press("digital-loan-read-dl-320");
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<DigitalAudioPlayerPage*>(host->topRoute()), 20000);
        auto* player = qobject_cast<DigitalAudioPlayerPage*>(host->topRoute());
        QVERIFY(player->uri.isLocalFile());
        QVERIFY(player->uri.path().endsWith(QStringLiteral(".mp3")));
        opacCloseRoute(player);
        settled();
        QVERIFY(temporaryCopies().isEmpty());
    }

    void withoutABuiltInPlayerAudioGoesToTheSystemsHandler() {
        opacOverrideDigitalBuiltInAudioPlayer(false);
        signIn();
        show();
        press("digital-loan-read-dl-320");
        settled();
        QCOMPARE(platform->urlLauncher.openedFiles.size(), 1);
        const QString copy = platform->urlLauncher.openedFiles[0];
        QVERIFY(copy.endsWith(QStringLiteral(".mp3")));
        QVERIFY(QFile::exists(copy)); // deleted by the cache's own timer, later
        QVERIFY(platform->urlLauncher.launched.isEmpty());
        // A web address of a loan without an offline copy goes to the system's handler as it is.
        press("digital-loan-read-dl-314");
        settled();
        QCOMPARE(platform->urlLauncher.launched.size(), 1);
        QCOMPARE(platform->urlLauncher.launched[0].path().section(u'/', 0, -2),
                 QStringLiteral("/v1/opac/digital/access"));
        // The handler refused: said so.
        platform->urlLauncher.answer = false;
        press("digital-loan-read-dl-314");
        settled();
        platform->urlLauncher.answer = true;
        QCOMPARE(snack(), QStringLiteral("Unable to open this digital resource."));
    }

    void aCopyInAnUnsafeFormatIsHandedToNobody() {
        signIn();
        setLoans({Json{{"id", "dl-7"},
                       {"title", "Setup"},
                       {"format", "exe"},
                       {"type", "software"},
                       {"actions", {{"canRead", true}, {"canCache", true}}}}});
        show();
        press("digital-loan-read-dl-7");
        settled();
        QCOMPARE(snack(), QStringLiteral("Unable to open this digital resource."));
        QVERIFY(platform->urlLauncher.openedFiles.isEmpty());
        QVERIFY(platform->urlLauncher.launched.isEmpty());
        QVERIFY(temporaryCopies().isEmpty());
    }

    void failuresOfTheGrantTheContentAndTheDownload() {
        signIn();
        show();
        // The backend refuses the grant: its message.
        box->fail("POST", "/v1/opac/digital/loans/dl-315/grant",
                  sandbox::Failure{422, "{\"message\":\"Access is paused for this title.\"}"});
        press("digital-loan-read-dl-315");
        settled();
        QCOMPARE(snack(), QStringLiteral("Access is paused for this title."));
        QVERIFY(requests("GET", "/digital/access/").empty());

        // The content is gone: the cache fails, which is logged and said plainly.
        box->fail("GET", "/v1/opac/digital/access/", sandbox::Failure{404, "{\"message\":\"Not found.\"}"});
        press("digital-loan-read-dl-315");
        settled();
        QCOMPARE(snack(), QStringLiteral("Unable to open this digital resource."));
        QCOMPARE(reader(), nullptr);
        QTRY_VERIFY(test::logTexts().contains(QStringLiteral("Digital cache failed for loan dl-315")));
        QTRY_VERIFY(test::logTexts().contains(
            QStringLiteral("Platform ERROR: Digital content could not be cached.")));

        // A download whose save dialog was cancelled ends without a word, and the decrypted copy
        // made for it is gone at once: no one will open it.
        QVERIFY(platform->fileSelector.answers.isEmpty());
        press("digital-loan-download-dl-317");
        settled();
        QCOMPARE(snack(), QString());
        QCOMPARE(platform->fileSelector.suggestedNames.size(), 1);
        QVERIFY(temporaryCopies().isEmpty());

        // A download saved.
        const QString target = QDir::temp().filePath(QStringLiteral("saved-book.epub"));
        platform->fileSelector.answers.enqueue(target);
        press("digital-loan-download-dl-317");
        settled();
        QCOMPARE(snack(), QStringLiteral("Download saved."));
        QVERIFY(QFileInfo(target).size() > 0);
        QVERIFY(temporaryCopies().isEmpty());
        QFile::remove(target);
    }

    // An id that cannot name a path ("." or "..") is never sent, but the member who pressed the
    // button is told, in the page's language.
    void anIdThatCannotBeSentIsSaidSo_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("id");
        QTest::newRow("en, .") << "en"
                               << ".";
        QTest::newRow("bn, ..") << "bn"
                                << "..";
    }
    void anIdThatCannotBeSentIsSaidSo() {
        QFETCH(QString, language);
        QFETCH(QString, id);
        signIn();
        show(language);
        box->clearRequests();
        snack();
        const Json resource{{"id", id.toStdString()}, {"title", "Open"}, {"accessPolicy", "open_to_members"}};
        opacLaunch(page->openAndRead(resource), QStringLiteral("test"));
        settled();
        QCOMPARE(snack(), OpacStrings::get(language, QStringLiteral("requestFailed")));
        const Json loan{{"id", id.toStdString()}, {"memberId", "m-417"},
                        {"status", "active"},     {"expiresAt", "2030-01-01T00:00:00Z"},
                        {"format", "pdf"},        {"actions", {{"canRead", true}}}};
        opacLaunch(page->access(loan, QStringLiteral("stream")), QStringLiteral("test"));
        settled();
        QCOMPARE(snack(), OpacStrings::get(language, QStringLiteral("unableOpenDigital")));
        QVERIFY(requests("POST", "/digital/").empty());
    }

    void returningAndAddingToAReadingList() {
        signIn();
        show();
        auto* select = find<OpacSelectField>("loan-shelf-dl-315-");
        const QVariant list = select->items().value(1).value;
        QVERIFY(!list.toString().isEmpty());
        // Choosing a list adds the title; the field goes back to its first item.
        constexpr int index = 1;
        QMetaObject::invokeMethod(select, [select] {
            select->setValue(select->items().value(index).value);
            Q_EMIT select->changed(select->items().value(index).value);
        });
        settled();
        QCOMPARE(snack(), QStringLiteral("Added to reading list."));
        const auto added = requests("POST", "/shelves/");
        QCOMPARE(added.size(), size_t(1));
        QCOMPARE(QString::fromStdString(added[0].path),
                 QStringLiteral("/v1/opac/shelves/%1/items").arg(list.toString()));
        QCOMPARE(QString::fromStdString(added[0].body), QStringLiteral("{\"catalogId\":\"1024\"}"));
        QCOMPARE(find<OpacSelectField>("loan-shelf-dl-315-")->currentValue().toString(), QString());

        // Returning early ends the loan and its offline copy.
        test::await(DigitalCache::instance().cache(
            QUrl(QString::fromStdString(box->baseUrl()) +
                 "/v1/opac/digital/access/RcY5HhGmzwHsLjMqgqAu9r1gXu5tbKNm4e6mhIDy3UeZgAbgLUBW2zCQtK6G1kYO"),
            QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC), "bin", "dl-315", "m-417"));
        press("digital-loan-return-dl-315");
        settled();
        QCOMPARE(snack(), QStringLiteral("The digital loan was returned."));
        QCOMPARE(requests("DELETE", "/digital/loans/dl-315").size(), size_t(1));
        QVERIFY(!QFile::exists(DigitalCache::instance().cacheFolder() + "/m-417--dl-315.bin"));
        QVERIFY(find<QWidget>("digital-loan-status-dl-315")); // now in the history
    }
};

} // namespace

QTEST_MAIN(TestDigitalLibraryPage)
#include "test_digital_library_page.moc"
