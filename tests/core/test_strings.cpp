/*
 * Checks the text tables from two sides: through OpacStrings and the fill functions, as a caller
 * sees them, and by reading the JSON files and C++ sources below the folder named in
 * OPAC_SOURCE_DIR. The helper functions reduce a table or a source text to a set of keys or
 * placeholders, so that languages can be compared without regard to order. The last test joins
 * both halves by looking up each literal key found in the sources in the English tables. The
 * file-based tests need the variable to name the source root.
 */
#include "core/opac_strings.h"

#include <nlohmann/json.hpp>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using opac::OpacStrings;
using Json = nlohmann::ordered_json;

namespace {

// An unset variable gives an empty text, and the paths built from it then start at the root of the
// file system.
QString sourceDir() {
    return qEnvironmentVariable("OPAC_SOURCE_DIR");
}

// A file that cannot be opened gives a null value. A text that does not parse gives a discarded
// value, because the last argument of parse turns exceptions off. Neither is an object, so
// is_object() tells both from a real table.
Json readTableFile(const QString& name) {
    QFile file(sourceDir() + QStringLiteral("/app/core/strings/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return Json();
    const QByteArray data = file.readAll();
    return Json::parse(data.begin(), data.end(), nullptr, false);
}

// Expects an object: a null value gives an empty set, but key() throws for the entries of a list.
QSet<QString> keysOf(const Json& table) {
    QSet<QString> keys;
    for (auto it = table.begin(); it != table.end(); ++it)
        keys.insert(QString::fromStdString(it.key()));
    return keys;
}

// A placeholder is one or more ASCII letters in braces, and the braces stay in the result: "Page
// {page} of {total}" gives {page} and {total}. As a set it ignores order and repeats, so a
// translation may move a placeholder to suit its grammar.
QSet<QString> placeholdersOf(const QString& text) {
    static const QRegularExpression re(QStringLiteral("\\{[A-Za-z]+\\}"));
    QSet<QString> found;
    for (const auto& m : re.globalMatch(text))
        found.insert(m.captured());
    return found;
}

// Literal keys in calls such as OpacStrings::get(lang, QStringLiteral("renew")) or opacKey("renew").
QSet<QString> literalKeysIn(const QString& source) {
    // The first argument may itself be a call, such as languageOf(this), but may hold no comma,
    // quote or semicolon. The optional group lets a string wrapper stand before the literal. A key
    // passed as a variable does not match, because a quote has to follow. White space may include
    // line breaks, so calls split over lines are found.
    static const QRegularExpression get(QStringLiteral("OpacStrings::get\\s*\\(\\s*[^;,\"]*,\\s*"
                                                       "(?:QStringLiteral\\s*\\(\\s*|QLatin1String\\s*\\(\\s*"
                                                       "|QString::fromLatin1\\s*\\(\\s*|QString\\s*\\(\\s*)?"
                                                       "u?\"([^\"]*)\""));
    // The word boundary keeps longer names that merely end in opacKey from matching.
    static const QRegularExpression marker(QStringLiteral("\\bopacKey\\s*\\(\\s*\"([^\"]*)\""));
    QSet<QString> keys;
    // Both patterns capture the key as group 1, which lets one loop serve them.
    for (const auto* re : {&get, &marker}) {
        for (const auto& m : re->globalMatch(source))
            keys.insert(m.captured(1));
    }
    return keys;
}

// Keys that have an English text but no Bengali or Arabic one. tablesAreComplete demands that
// exactly these are absent from both translations, so translating one means adding it to both
// files, taking it off this list and raising the size expected there.
const QStringList kEnglishOnly = {
    "accession",
    "availableForPickup",
    "currently_unavailable",
    "descriptionUnavailable",
    "digital_available",
    "emailAddress",
    "homeLibrary",
    "location",
    "locationNotSpecified",
    "member",
    "memberId",
    "memberSince",
    "memberType",
    "membershipExpiry",
    "membershipPlan",
    "noRatingsYet",
    "noRecords",
    "queuePosition",
    "rateOutOfFive",
    "ratingsCount",
    "reference_only",
    "status",
    "transactionHistory",
};

} // namespace

class TestStrings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lookUpOrder_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("account table, Bengali") << "bn"
                                                << "accountActivity"
                                                << "কার্যক্রম ও অ্যাকাউন্টের ইতিহাস";
        QTest::newRow("account table, Arabic") << "ar"
                                               << "myAccount"
                                               << "حسابي";
        QTest::newRow("main table, Bengali") << "bn"
                                             << "home"
                                             << "হোম";
        QTest::newRow("main table, Arabic") << "ar"
                                            << "pageOf"
                                            << "الصفحة {page} من {total}";
        // A key missing from the chosen language falls back to its English text, not to the bare
        // key.
        QTest::newRow("English-only key in Arabic") << "ar"
                                                    << "memberId"
                                                    << "Member ID";
        QTest::newRow("English-only key in Bengali") << "bn"
                                                     << "status"
                                                     << "Status";
        QTest::newRow("language without tables") << "fr"
                                                 << "home"
                                                 << "Home";
        QTest::newRow("unknown code zz") << "zz"
                                         << "accountActivity"
                                         << "Activity & account history";
        QTest::newRow("empty code") << ""
                                    << "home"
                                    << "Home";
        // The region is dropped, so bn_BD uses the bn table; the next row asks the same for blanks
        // and upper case around a code.
        QTest::newRow("stored code with region") << "bn_BD"
                                                 << "home"
                                                 << "হোম";
        QTest::newRow("stored code, other case and blanks") << " AR "
                                                            << "home"
                                                            << "الرئيسية";
        // A key found in no table comes back unchanged, whatever the language, so a gap shows as
        // the key itself and not as an empty label.
        QTest::newRow("unknown key") << "bn"
                                     << "noSuchKey"
                                     << "noSuchKey";
        QTest::newRow("computed key in no table") << "en"
                                                  << "materialTypeThesis"
                                                  << "materialTypeThesis";
        QTest::newRow("toolkit tooltip") << "bn"
                                         << "closeButtonTooltip"
                                         << "বন্ধ করুন";
    }
    void lookUpOrder() {
        QFETCH(QString, language);
        QFETCH(QString, key);
        QFETCH(QString, text);
        QCOMPARE(OpacStrings::get(language, key), text);
    }

    void placeholdersAreFilledAsPlainText() {
        QCOMPARE(opac::opacFill(OpacStrings::get("en", "pageOf"), {{"page", "2"}, {"total", "7"}}),
                 QStringLiteral("Page 2 of 7"));
        // Every occurrence, no escaping, unknown names left alone.
        QCOMPARE(opac::opacFill("{name} & {name} {other}", {{"name", "<b>$1</b>"}}),
                 QStringLiteral("<b>$1</b> & <b>$1</b> {other}"));
        // Only the first {count} is replaced here, where opacFill would replace both.
        QCOMPARE(opac::opacFillFirst("{count} days, {count}", {{"count", "12"}}),
                 QStringLiteral("12 days, {count}"));
    }

    // The tables as shipped: sizes, the English-only keys, complete account and toolkit tables.
    void tablesAreComplete() {
        const Json en = readTableFile("en.json");
        QVERIFY2(en.is_object(), "en.json is missing or not valid JSON");
        // The sizes are fixed so that a lost or added text is noticed: 500 English texts less the
        // 23 in kEnglishOnly leave the 477 expected of each translation. Adding a text means
        // changing these numbers too.
        QCOMPARE(en.size(), 500u);
        const QSet<QString> englishKeys = keysOf(en);
        QSet<QString> translated = englishKeys;
        for (const QString& key : kEnglishOnly) {
            // Checked before the removal, because removing an absent key does nothing and a stale
            // entry in the list would go unnoticed.
            QVERIFY2(englishKeys.contains(key), qPrintable(key));
            translated.remove(key);
        }
        for (const char* lang : {"bn.json", "ar.json"}) {
            const Json table = readTableFile(lang);
            QVERIFY2(table.is_object(), lang);
            QCOMPARE(table.size(), 477u);
            // Equal sizes are not enough: one key dropped and another misspelt would leave the
            // count right but the sets different.
            QCOMPARE(keysOf(table), translated);
        }
        for (const char* name : {"account.json", "toolkit.json"}) {
            const Json table = readTableFile(name);
            const QSet<QString> keys = keysOf(table["en"]);
            QVERIFY(!keys.isEmpty());
            // No key here may also stand in en.json, or one key would have two texts and the
            // result would depend on which table is asked first.
            QVERIFY2(!keys.intersects(englishKeys), name);
            QCOMPARE(keysOf(table["bn"]), keys);
            QCOMPARE(keysOf(table["ar"]), keys);
        }
        QCOMPARE(readTableFile("account.json")["en"].size(), 13u);
    }

    void translationsKeepThePlaceholders() {
        const Json account = readTableFile("account.json");
        const Json toolkit = readTableFile("toolkit.json");
        // Each pair holds an English table and an object with its translations by language code,
        // so that separate files and files with all languages inside go through the same loop. The
        // JSON library reads a braced list of pairs that each begin with a text as an object,
        // which is why others can be indexed by "bn" and "ar".
        const std::pair<Json, Json> tables[] = {
            {readTableFile("en.json"), {{"bn", readTableFile("bn.json")}, {"ar", readTableFile("ar.json")}}},
            {account["en"], {{"bn", account["bn"]}, {"ar", account["ar"]}}},
            {toolkit["en"], {{"bn", toolkit["bn"]}, {"ar", toolkit["ar"]}}},
        };
        for (const auto& [english, others] : tables) {
            for (auto it = english.begin(); it != english.end(); ++it) {
                const auto expected = placeholdersOf(QString::fromStdString(it.value().get<std::string>()));
                for (const char* lang : {"bn", "ar"}) {
                    const Json& table = others[lang];
                    // Keys without a translation are skipped; tablesAreComplete decides which may
                    // be absent. The test must come before the access below, since indexing a
                    // const object requires the key to exist.
                    if (!table.contains(it.key()))
                        continue;
                    const QString text = QString::fromStdString(table[it.key()].get<std::string>());
                    QVERIFY2(!text.trimmed().isEmpty(), qPrintable(QString::fromStdString(it.key())));
                    // The sets must match both ways: a lost placeholder would drop a value from
                    // the text, and a misspelt one would stay on screen unfilled.
                    QVERIFY2(
                        placeholdersOf(text) == expected,
                        qPrintable(
                            QStringLiteral("%1 (%2): %3").arg(QString::fromStdString(it.key()), lang, text)));
                }
            }
        }
    }

    void keyScannerFindsLiteralKeys() {
        // The scanner reports keys as written and looks nothing up, so the misspelt "renwe" must
        // come out too. The last call passes a variable and must add nothing.
        const QString sample =
            QStringLiteral("label->setText(OpacStrings::get(_language, QStringLiteral(\"renwe\")));\n"
                           "auto t = OpacStrings::get(languageOf(this), \"signIn\");\n"
                           "_text(opacKey(\"holdPlaced\"));\n"
                           "OpacStrings::get(_language, key);\n");
        QCOMPARE(literalKeysIn(sample), (QSet<QString>{"renwe", "signIn", "holdPlaced"}));
    }

    // Every literal key used under app/ must have an English text, so that a typo fails here.
    void everyKeyUsedInTheCodeHasEnglishText() {
        QSet<QString> known = keysOf(readTableFile("en.json"));
        known += keysOf(readTableFile("account.json")["en"]);
        known += keysOf(readTableFile("toolkit.json")["en"]);
        // Guards against tables that loaded empty or in part, before their gaps are reported as
        // unknown keys; en.json alone should bring 500.
        QVERIFY(known.size() > 497);

        // Unknown keys are gathered with their files and reported together, so one run names all
        // of them.
        QStringList unknown;
        int files = 0;
        QDirIterator it(sourceDir() + QStringLiteral("/app"), {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            ++files;
            for (const QString& key : literalKeysIn(QString::fromUtf8(file.readAll()))) {
                if (!known.contains(key))
                    unknown << QStringLiteral("%1: %2").arg(it.filePath(), key);
            }
        }
        // Without this check a wrong folder would yield no files, hence no unknown keys, and the
        // test would pass having read nothing.
        QVERIFY(files > 0);
        QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(QStringLiteral("\n"))));
    }
};

QTEST_GUILESS_MAIN(TestStrings)
#include "test_strings.moc"
