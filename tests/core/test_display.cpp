/*
 * Checks how values from the backend are turned into what the user sees: dates by pattern and time
 * zone, feature flags out of a JSON map, and public asset addresses. Most tests are tables, with a
 * _data() method giving the rows and the method of the same name running once per row. The
 * expected local times depend on the process time zone that initTestCase() sets before anything
 * else runs. What cannot be read is held to a fixed fallback: the text unchanged for dates, the
 * default for flags, an empty string for addresses.
 */
#include "core/opac_display.h"

#include "opac_build_settings.h"

#include <QLocale>
#include <QTest>

#include <ctime>

using opac::Json;
using opac::OpacDisplayFormat;

class TestDisplay : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // A local zone that is neither UTC nor Dhaka, and has no daylight saving time.
        qputenv("TZ", "Asia/Kolkata");
        // Makes the C library read the changed TZ; without it the earlier zone could stay in use
        // and the local-time rows would differ.
        tzset();
    }

    void displayDate_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<bool>("includeTime");
        QTest::addColumn<QString>("shown");
        // d and m give two digits for day and month, Y the year.
        const QString dmy = QStringLiteral("d/m/Y");
        QTest::newRow("calendar date") << "2026-03-05" << dmy << "" << false << "05/03/2026";
        // Kiritimati is 14 hours ahead of UTC, yet the day stays: a bare date is not a moment in
        // time and is not converted, nor given a time when one is asked for.
        QTest::newRow("calendar date never moves, never has a time")
            << "2026-03-05" << dmy << "Pacific/Kiritimati" << true << "05/03/2026";
        QTest::newRow("calendar date west of UTC")
            << "2026-03-05" << dmy << "America/Los_Angeles" << false << "05/03/2026";
        // 18:30 UTC plus six hours is 00:30 on the next day in Dhaka.
        QTest::newRow("zoneless with seconds is UTC, shown in Dhaka")
            << "2026-03-05 18:30:00" << dmy << "Asia/Dhaka" << true << "06/03/2026 00:30";
        // The blanks around the zone name are part of the case: the zone is trimmed before it is
        // looked up.
        QTest::newRow("T and fraction")
            << "2026-03-05T18:30:00.123456" << dmy << " Asia/Dhaka " << true << "06/03/2026 00:30";
        // An unusable zone falls back to the process zone, five and a half hours ahead of UTC:
        // 18:30 becomes 00:00 on the 6th.
        QTest::newRow("unknown zone: local time")
            << "2026-03-05 18:30:00" << dmy << "Mars/Olympus" << true << "06/03/2026 00:00";
        QTest::newRow("empty zone: local time")
            << "2026-03-05 18:30:00" << dmy << "" << true << "06/03/2026 00:00";
        // Without seconds the text is read as local time, not UTC: 18:30 in Kolkata is 13:00 UTC,
        // which is 19:00 in Dhaka.
        QTest::newRow("no seconds and no zone: local time")
            << "2026-03-05T18:30" << dmy << "Asia/Dhaka" << true << "05/03/2026 19:00";
        // The offset in the text wins: 18:30 at +02:00 is 16:30 UTC, shown as 22:30 in Dhaka.
        QTest::newRow("numeric offset")
            << "2026-03-05T18:30:00+02:00" << dmy << "Asia/Dhaka" << true << "05/03/2026 22:30";
        // New York is five hours behind UTC on this day, so 03:04 falls on the evening before.
        QTest::newRow("Z west of UTC")
            << "2026-03-05T03:04:00Z" << dmy << "America/New_York" << true << "04/03/2026 22:04";
        QTest::newRow("time only when asked")
            << "2026-03-05T03:04:00Z" << dmy << "UTC" << false << "05/03/2026";
        QTest::newRow("Y-m-d") << "2026-03-05"
                               << "Y-m-d"
                               << "" << false << "2026-03-05";
        QTest::newRow("d.m.Y") << "2026-03-05"
                               << "d.m.Y"
                               << "" << false << "05.03.2026";
        // Each letter is replaced on its own, so "dd" writes the day twice instead of being one
        // token.
        QTest::newRow("doubled token filled twice") << "2026-03-05"
                                                    << "dd m"
                                                    << "" << false << "0505 03";
        QTest::newRow("year not padded") << "0999-01-02" << dmy << "" << false << "02/01/999";
        QTest::newRow("trimmed before reading") << "  2026-03-05 " << dmy << "" << false << "05/03/2026";
        // Text that is no date comes back as it was, outer blanks included, although trimming is
        // applied for reading.
        QTest::newRow("not a date, untrimmed") << " soon " << dmy << "" << true << " soon ";
        QTest::newRow("lower-case t is no separator")
            << "2026-03-05t18:30:00" << dmy << "Asia/Dhaka" << true << "2026-03-05t18:30:00";
        // February has no 30th; the date is neither rolled over to March nor dropped.
        QTest::newRow("impossible day") << "2026-02-30" << dmy << "" << false << "2026-02-30";
        QTest::newRow("impossible offset")
            << "2026-03-05T18:30:00+25:00" << dmy << "" << false << "2026-03-05T18:30:00+25:00";
        QTest::newRow("Bengali digits are no date") << "২০২৬-০৩-০৫" << dmy << "" << false << "২০২৬-০৩-০৫";
    }
    void displayDate() {
        QFETCH(QString, value);
        QFETCH(QString, pattern);
        QFETCH(QString, zone);
        QFETCH(bool, includeTime);
        QFETCH(QString, shown);
        QCOMPARE(opac::opacDisplayDate(value, OpacDisplayFormat{pattern, zone}, includeTime), shown);
    }

    void displayDateDefaultsAndJson() {
        QCOMPARE(opac::opacDisplayDate(Json("2026-03-05")), QStringLiteral("05/03/2026"));
        // JSON null shows as nothing, while a number, as below, is shown as its text and not taken
        // for a year.
        QCOMPARE(opac::opacDisplayDate(Json(nullptr)), QString());
        QCOMPARE(opac::opacDisplayDate(Json(2026)), QStringLiteral("2026"));
        // Digits stay ASCII whatever the default locale would write.
        QLocale::setDefault(QLocale(QLocale::Bengali, QLocale::Bangladesh));
        const QString shown = opac::opacDisplayDate("2026-03-05 18:30:00", {"d/m/Y", "Asia/Dhaka"}, true);
        // Restored before the comparison, because a failing QCOMPARE returns at once and would
        // leave the Bengali default for later tests.
        QLocale::setDefault(QLocale::c());
        QCOMPARE(shown, QStringLiteral("06/03/2026 00:30"));
    }

    void featureFlags_data() {
        QTest::addColumn<QString>("features");
        QTest::addColumn<bool>("defaultValue");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("true") << R"({"digitalCard":true})" << false << true;
        QTest::newRow("false beats default") << R"({"digitalCard":false})" << true << false;
        // The default is the opposite of what the text says, so this row and the next would fail
        // if text were read as a boolean.
        QTest::newRow("text false is no boolean") << R"({"digitalCard":"false"})" << true << true;
        QTest::newRow("text true is no boolean") << R"({"digitalCard":"true"})" << false << false;
        QTest::newRow("number") << R"({"digitalCard":1})" << false << false;
        QTest::newRow("null") << R"({"digitalCard":null})" << true << true;
        QTest::newRow("absent") << R"({})" << true << true;
        QTest::newRow("not a map") << R"([true])" << false << false;
    }
    void featureFlags() {
        QFETCH(QString, features);
        QFETCH(bool, defaultValue);
        QFETCH(bool, enabled);
        const Json map = Json::parse(features.toStdString());
        QCOMPARE(opac::opacFeatureEnabled(map, "digitalCard", defaultValue), enabled);
    }

    void publicAssetUrl_data() {
        // The expected addresses are built from the configured base, so the table holds for any
        // build setting.
        const QString base = QString::fromUtf8(opac::build::kApiBaseUrl);
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("url");
        QTest::newRow("relative path") << "storage/covers/1.jpg" << base + "/storage/covers/1.jpg";
        // Outer blanks go, while %20 is neither decoded nor encoded a second time.
        QTest::newRow("trimmed, encoding kept") << "  storage/a%20b.jpg " << base + "/storage/a%20b.jpg";
        QTest::newRow("blank inside is no valid reference") << "storage/a b.jpg"
                                                            << "";
        QTest::newRow("other host stands") << "https://cdn.example.org/c/1.jpg"
                                           << "https://cdn.example.org/c/1.jpg";
        // This and the next two are well-formed references, but not web addresses, so they give an
        // empty string.
        QTest::newRow("mailto") << "mailto:desk@example.org"
                                << "";
        QTest::newRow("data URI") << "data:image/png;base64,AAAA"
                                  << "";
        QTest::newRow("file URL") << "file:///etc/passwd"
                                  << "";
        QTest::newRow("blank") << "   "
                               << "";
        QTest::newRow("invalid reference") << "http://[broken"
                                           << "";
    }
    void publicAssetUrl() {
        QFETCH(QString, value);
        QFETCH(QString, url);
        QCOMPARE(opac::opacPublicAssetUrl(Json(value.toStdString())), url);
    }

    void publicAssetUrlRootedPathAndNull() {
        const QUrl base(QString::fromUtf8(opac::build::kApiBaseUrl));
        // A path with a leading slash replaces the base's own path, while a relative one is
        // appended to it. With a base path of /api, "/media/x.png" would lose /api and
        // "media/x.png" would keep it.
        const QString origin = base.adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString();
        QCOMPARE(opac::opacPublicAssetUrl(QStringLiteral("/media/x.png")), origin + "/media/x.png");
        QCOMPARE(opac::opacPublicAssetUrl(Json(nullptr)), QString());
    }
};

QTEST_GUILESS_MAIN(TestDisplay)
#include "test_display.moc"
