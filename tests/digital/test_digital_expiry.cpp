/*
 * Checks how the expiry of a digital loan is read from JSON, which loans count as active, how long
 * remains until the next expiry, and how the expiry time and history status are shown. Expected
 * instants are built in UTC, while the parser's results must be in local time, so the expected
 * values hold only under the UTC+6 zone the run is given. Parsing is driven by a table of rows;
 * the other tests call the functions directly with fixed JSON and times.
 */
#include "core/opac_platform.h"
#include "digital/opac_digital_expiry.h"

#include <QTest>
#include <QTimeZone>

using opac::Json;

namespace {
// The text needs its "Z": Qt reads ISO text without an offset as local time, which toUTC() would
// then shift by six hours.
QDateTime utc(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}
} // namespace

// Runs under TZ=Asia/Dhaka (UTC+6), so local and UTC readings differ.
class TestDigitalExpiry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parsing_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("utcText"); // empty: none
        // Read as local time, this would be 04:00 UTC instead.
        QTest::newRow("zone-less with a space is UTC") << "\"2026-05-01 10:00:00\""
                                                       << "2026-05-01T10:00:00Z";
        QTest::newRow("fraction dropped") << "\"2026-05-01T10:00:00.250\""
                                          << "2026-05-01T10:00:00Z";
        QTest::newRow("offset honoured") << "\"2026-05-01T10:00:00+06:00\""
                                         << "2026-05-01T04:00:00Z";
        // Unlike a date with a time, a bare date is taken in the local zone: midnight at UTC+6 is
        // 18:00 UTC the day before.
        QTest::newRow("plain date is local midnight") << "\"2026-05-01\""
                                                      << "2026-04-30T18:00:00Z";
        QTest::newRow("blanks around") << "\" 2026-05-01T10:00:00Z \""
                                       << "2026-05-01T10:00:00Z";
        QTest::newRow("text soon") << "\"soon\""
                                   << "";
        QTest::newRow("missing") << "null"
                                 << "";
    }
    void parsing() {
        QFETCH(QString, value);
        QFETCH(QString, utcText);
        // The rows hold JSON source, so their inner quotes make a JSON string, and a bare null
        // becomes a JSON null.
        const auto expiry = opac::parseOpacDigitalExpiry(Json::parse(value.toStdString()));
        QCOMPARE(expiry.has_value(), !utcText.isEmpty());
        if (expiry) {
            // QDateTime equality compares instants across zones, so the local time spec needs its
            // own check.
            QCOMPARE(expiry->timeSpec(), Qt::LocalTime);
            QCOMPARE(expiry->toUTC(), utc(utcText.toLatin1().constData()));
        }
    }

    void activeLoansAndTheNextExpiry() {
        const QDateTime now = utc("2026-05-01T09:00:00Z");
        // opacTimeUntilNextDigitalLoanExpiry takes no time argument, so the platform clock is
        // pinned to the same instant.
        opac::OpacPlatform::setClock([now] { return now; });
        const Json loans = Json::parse(R"([{"status":"active","expiresAt":"2026-05-01 10:00:00"},)"
                                       R"({"status":"active","expiresAt":"2026-05-01T09:01:00Z"},)"
                                       R"({"status":"Active","expiresAt":"2026-05-01T09:00:30Z"},)"
                                       R"({"status":"active","expiresAt":"2026-05-01T09:00:00Z"},)"
                                       R"({"status":"active","expiresAt":"soon"},)"
                                       R"({"status":"returned","expiresAt":"2026-05-02"}])");
        QVERIFY(opac::isOpacDigitalLoanActive(loans[0], now));
        QVERIFY(!opac::isOpacDigitalLoanActive(loans[2], now)); // status compared exactly
        QVERIFY(!opac::isOpacDigitalLoanActive(loans[3], now)); // strictly after now
        QVERIFY(!opac::isOpacDigitalLoanActive(loans[4], now));
        // loans[1] ends at 09:01:00, 60 seconds after now. loans[2] would give 30'000 and loans[3]
        // zero, but neither is active.
        QCOMPARE(opac::opacTimeUntilNextDigitalLoanExpiry(loans), std::optional<qint64>(60'000));
        QCOMPARE(opac::opacTimeUntilNextDigitalLoanExpiry(Json::array()), std::nullopt);
        opac::OpacPlatform::setClock({});
    }

    void expiryTimeOfDay() {
        const QDateTime expiry = utc("2026-05-01T15:05:00Z");
        QCOMPARE(opac::opacDigitalExpiryTime(expiry, "en", "UTC"), QStringLiteral("03:05 pm"));
        // The display zone decides, not the machine's.
        QCOMPARE(opac::opacDigitalExpiryTime(expiry, "en", "Asia/Riyadh"), QStringLiteral("06:05 pm"));
        // Without a zone argument the machine's zone applies: 15:05 UTC is 21:05 at UTC+6.
        QCOMPARE(opac::opacDigitalExpiryTime(expiry, "en"), QStringLiteral("09:05 pm"));
        QCOMPARE(opac::opacDigitalExpiryTime(expiry, "ar", "UTC"), QStringLiteral("٠٣:٠٥ م"));
    }

    void historyStatus() {
        // Case and outer blanks are ignored here, unlike in the active check.
        QCOMPARE(opac::opacDigitalLoanHistoryStatusKey(Json::parse(R"({"status":"Returned "})")),
                 QStringLiteral("returned"));
        QCOMPARE(opac::opacDigitalLoanHistoryStatusKey(Json::parse(R"({"status":"EXPIRED"})")),
                 QStringLiteral("expired"));
        QCOMPARE(opac::opacDigitalLoanHistoryStatusKey(Json::parse(R"({"status":"cancelled"})")), QString());
        QCOMPARE(opac::opacDigitalLoanHistoryStatusKey(Json::object()), QString());
    }
};

QTEST_GUILESS_MAIN(TestDigitalExpiry)
#include "test_digital_expiry.moc"
