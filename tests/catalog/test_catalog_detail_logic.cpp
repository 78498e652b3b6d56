/*
 * Checks the plain functions behind the title page without building a widget: the author line, the
 * metadata fields, the star drawing, the address of digital content and the name of a downloaded
 * file. Most tests are table driven: Qt Test runs a method ending in _data first, then calls its
 * partner once per row, and QFETCH reads the row's columns. Payloads stand in the rows as JSON
 * text and are parsed in the test, so a row can hold a list, a text, a number or null. The address
 * test swaps the shared platform configuration for its call and puts it back.
 */
#include "catalog/catalog_detail_metadata.h"
#include "core/opac_platform.h"
#include "digital/digital_access_url.h"
#include "digital/digital_download_name.h"

#include <QTest>

using opac::Json;

class TestCatalogDetailLogic : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void authors_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("line");
        QTest::newRow("surname, given, closing comma") << R"(["Rahman, Ayesha,"])"
                                                       << "Ayesha Rahman";
        // The closing mark may be a semicolon with blanks around it. It is the signal that a
        // two-part name is stored surname first and has to be turned round.
        QTest::newRow("closing semicolon and blanks") << R"(["Rahman, Ayesha ; "])"
                                                      << "Ayesha Rahman";
        // Without the closing mark the comma may belong to the text itself, so the order is left
        // alone.
        QTest::newRow("no closing comma stays") << R"(["Rahman, Ayesha"])"
                                                << "Rahman, Ayesha";
        // Only two parts are turned round. With a third part, here the years, the text just loses
        // its closing comma.
        QTest::newRow("three parts lose the closing comma") << R"(["Tagore, Rabindranath, 1861-1941,"])"
                                                            << "Tagore, Rabindranath, 1861-1941";
        // An entry counts as blank once its spaces, commas and semicolons are gone, so ",;" drops
        // out like null does, and "A" and "B" are joined as if they were neighbours.
        QTest::newRow("blank entries dropped") << R"(["  ", "A", null, ",;", "B"])"
                                               << "A, B";
        QTest::newRow("a text instead of a list") << R"("Hossain, Imran,")"
                                                  << "Imran Hossain";
        QTest::newRow("a number") << "42"
                                  << "42";
        QTest::newRow("missing") << "null"
                                 << "";
    }
    void authors() {
        QFETCH(QString, value);
        QFETCH(QString, line);
        QCOMPARE(opac::catalogDetailAuthors(Json::parse(value.toStdString())), line);
    }

    void metadata() {
        // Covers the fallbacks in one payload: texts are trimmed, a blank date gives way to the
        // year, which arrives as a number and becomes "2019", the ten-digit ISBN serves when there
        // is no longer one, and null reads as an empty text.
        const auto m = opac::CatalogDetailMetadata::fromPayload(Json::parse(
            R"({"publisher":" Padma ","publicationDate":"  ","publicationYear":2019,"isbn10":"0306406152","series":null})"));
        QCOMPARE(m.publisher, QStringLiteral("Padma"));
        QCOMPARE(m.publication, QStringLiteral("2019"));
        QCOMPARE(m.isbn, QStringLiteral("0306406152"));
        QCOMPARE(m.series, QString());
        // With both ISBNs present the thirteen-digit one wins, whatever else the payload holds,
        // and a filled date is taken as it stands.
        const auto both = opac::CatalogDetailMetadata::fromPayload(
            Json::parse(R"({"isbn13":"9780306406157","isbn10":"0306406152","publicationDate":"2019-05"})"));
        QCOMPARE(both.isbn, QStringLiteral("9780306406157"));
        QCOMPARE(both.publication, QStringLiteral("2019-05"));

        // Each of these means that there is nothing to show. A dash hides a field only when it
        // stands alone, so the check after the loop expects a dash followed by text to be shown.
        for (const QString& hidden :
             {QString(), QStringLiteral("  "), QStringLiteral("—"), QStringLiteral(" â€” ")})
            QVERIFY2(!opac::catalogMetadataValueShown(hidden), qPrintable(hidden));
        QVERIFY(opac::catalogMetadataValueShown(QStringLiteral("— 2nd")));
    }

    void rating_data() {
        QTest::addColumn<QString>("average");
        // The member's own rating, which replaces the average for the stars but not for the text
        // beside them.
        QTest::addColumn<QString>("mine"); // empty: none
        QTest::addColumn<QString>("stars");
        QTest::addColumn<QString>("text");
        QTest::newRow("4") << "4"
                           << ""
                           << "FFFFE"
                           << "4.0";
        QTest::newRow("4.5") << "4.5"
                             << ""
                             << "FFFFH"
                             << "4.5";
        // The pair 3.4 and 3.5 pins the limit of a half star: 0.4 of the fourth star leaves it
        // empty, 0.5 makes it half. There is no rounding up either, as 3.67 further down still
        // gives a half.
        QTest::newRow("3.4") << "3.4"
                             << ""
                             << "FFFEE"
                             << "3.4";
        QTest::newRow("3.5") << "3.5"
                             << ""
                             << "FFFHE"
                             << "3.5";
        QTest::newRow("mine 2 over 4.6") << "4.6"
                                         << "2"
                                         << "FFEEE"
                                         << "4.6";
        QTest::newRow("text 4.25") << R"("4.25")"
                                   << ""
                                   << "FFFFE"
                                   << "4.25";
        QTest::newRow("text that is no number") << R"("abc")"
                                                << ""
                                                << "EEEEE"
                                                << "0.0";
        // The text is not cut to one decimal. It keeps the digits the number needs, while a whole
        // 4 gains ".0".
        QTest::newRow("eleven thirds") << "3.6666666666666665"
                                       << ""
                                       << "FFFHE"
                                       << "3.6666666666666665";
    }
    void rating() {
        QFETCH(QString, average);
        QFETCH(QString, mine);
        QFETCH(QString, stars);
        QFETCH(QString, text);
        const double value = opac::catalogRatingAverage(Json::parse(average.toStdString()));
        const double shown = mine.isEmpty() ? value : mine.toDouble();
        QString drawn;
        // Stars count from 1. For 4.5 the first four come out full and the fifth half, which
        // spells FFFFH.
        for (int i = 1; i <= 5; ++i) {
            const auto star = opac::catalogStarFor(shown, i);
            drawn += star == opac::CatalogStar::Full ? 'F' : star == opac::CatalogStar::Half ? 'H' : 'E';
        }
        QCOMPARE(drawn, stars);
        QCOMPARE(opac::catalogRatingAverageText(value), text);
    }

    void accessUri_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("grant");
        QTest::addColumn<QString>("uri"); // empty: none
        const QString token64(64, 'a');
        const QString base = "http://127.0.0.1:8787";
        QTest::newRow("64 characters")
            << base << QString(R"({"accessPath":" /digital/access/%1 "})").arg(token64)
            << "http://127.0.0.1:8787/v1/opac/digital/access/" + token64;
        QTest::newRow("63 characters")
            << base << QString(R"({"accessPath":"/digital/access/%1"})").arg(QString(63, 'b')) << "";
        QTest::newRow("65 characters")
            << base << QString(R"({"accessPath":"/digital/access/%1"})").arg(QString(65, 'c')) << "";
        // Three characters of "../" and 61 letters make 64, so this path has the right length and
        // must be refused for its content.
        QTest::newRow("path leaving the folder")
            << base << QString(R"({"accessPath":"/digital/access/../%1"})").arg(QString(61, 'd')) << "";
        // A file address has no host to build on, so accessPath cannot be used although its token
        // is well formed, and accessUrl takes over.
        QTest::newRow("base without a host, then accessUrl")
            << "file:///tmp"
            << QString("{\"accessPath\":\"/digital/access/%1\",\"accessUrl\":\"https://cdn.example/b.pdf\"}")
                   .arg(token64)
            << "https://cdn.example/b.pdf";
        QTest::newRow("http accessUrl") << base << "{\"accessUrl\":\" http://cdn.example/a.epub \"}"
                                        << "http://cdn.example/a.epub";
        QTest::newRow("ftp accessUrl") << base << "{\"accessUrl\":\"ftp://cdn.example/a.epub\"}"
                                       << "";
        QTest::newRow("accessUrl without a host") << base << "{\"accessUrl\":\"https:///a.epub\"}"
                                                  << "";
        QTest::newRow("neither") << base << R"({})"
                                 << "";
    }
    void accessUri() {
        QFETCH(QString, base);
        QFETCH(QString, grant);
        QFETCH(QString, uri);
        // The configuration is shared by the whole process. It is restored before the comparison
        // because a failing QCOMPARE returns at once and would leave the row's base address in
        // place for later tests.
        opac::OpacBuildConfig config = opac::OpacPlatform::config();
        const opac::OpacBuildConfig saved = config;
        config.apiBaseUrl = base;
        opac::OpacPlatform::setConfig(config);
        const auto result = opac::opacDigitalAccessUri(Json::parse(grant.toStdString()));
        opac::OpacPlatform::setConfig(saved);
        QCOMPARE(result ? result->toString() : QString(), uri);
    }

    void downloadNames_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("name");
        QTest::newRow("forbidden characters") << "a/b: c?"
                                              << "pdf"
                                              << "a_b_ c_.pdf";
        QTest::newRow("blank title, EPUB") << "   "
                                           << "EPUB"
                                           << "digital-book.epub";
        // Each forbidden character becomes one underscore, and the result "__" is not blank, so
        // the fallback name given by the test is not used here.
        QTest::newRow("only forbidden characters") << "<>"
                                                   << "pdf"
                                                   << "__.pdf";
        QTest::newRow("control characters") << QString("Tab\there\nnow") << "epub"
                                            << "Tab_here_now.epub";
        QTest::newRow("other formats are pdf") << "Book"
                                               << "html"
                                               << "Book.pdf";
        QTest::newRow("audio keeps its own") << "Talk"
                                             << "MP3"
                                             << "Talk.mp3";
        QTest::newRow("empty format") << "Book"
                                      << ""
                                      << "Book.pdf";
    }
    void downloadNames() {
        QFETCH(QString, title);
        QFETCH(QString, format);
        QFETCH(QString, name);
        QCOMPARE(opac::digitalDownloadFileName(title, format, "digital-book"), name);
    }
};

// Starts with a QCoreApplication only, so the tests need no display. A test that makes a widget
// cannot be added here.
QTEST_GUILESS_MAIN(TestCatalogDetailLogic)
#include "test_catalog_detail_logic.moc"
