/*
 * Checks how a catalog search form turns into request criteria and saved JSON, and how stored
 * criteria turn back into a form. Most expectations are exact strings, so they pin down the order
 * of keys and options as well as their values. The table-driven tests take their rows from the
 * matching _data slot, while the others carry one form or JSON value through several steps. Option
 * lists, saved-search texts and material type labels are checked the same way, on plain values
 * without any widget.
 */
#include "catalog/catalog_search_criteria.h"
#include "catalog/material_type_display.h"

#include <QTest>

using opac::CatalogSearchForm;
using opac::Json;

// QTest keeps column values as metatypes, which is what lets a whole form be a test column. The
// macro has to stand at global scope, outside the namespace below.
Q_DECLARE_METATYPE(CatalogSearchForm)

namespace {
// The query string and branch header a search of these criteria sends.
QString queryOf(const opac::OpacStringPairs& criteria) {
    // The scoping step keeps library_id out of the encoded text: the "branch alone" row sets b7
    // yet expects just sort and paging here.
    return opac::opacFormEncode(opac::scopedOpacLibrarySearchCriteria(criteria));
}
// Flattens options to value=label pairs joined by |, so one string comparison covers values,
// labels, order and duplicates.
QString optionsText(const opac::OpacOptionList& options) {
    QStringList parts;
    for (const auto& [value, label] : options)
        parts << value + "=" + label;
    return parts.join('|');
}
} // namespace

class TestCatalogSearchCriteria : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // "query" is the encoded request text. "fields" is the comma-separated list of criteria names,
    // which leaves out sort, page and per_page, so an untouched form expects it empty.
    void criteria_data() {
        QTest::addColumn<CatalogSearchForm>("form");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<bool>("libraryBrowse");

        CatalogSearchForm form;
        QTest::newRow("empty form") << form << 1 << "sort=relevance&page=1&per_page=20"
                                    << "" << false;

        // Whitespace, tabs included, counts as no input: both fields vanish and the result equals
        // that of the empty form.
        CatalogSearchForm spaces;
        spaces.q = "   ";
        spaces.title = " \t ";
        QTest::newRow("spaces only") << spaces << 1 << "sort=relevance&page=1&per_page=20"
                                     << "" << false;

        // The match on "all" is case-sensitive. Lower-case availability is dropped as no filter,
        // while "All" and "ALL" are sent as real values and show up in the fields.
        CatalogSearchForm all;
        all.availability = "all";
        all.format = "All";
        all.language = "ALL";
        QTest::newRow("all dropped, All sent")
            << all << 2 << "language=ALL&format=All&sort=relevance&page=2&per_page=20"
            << "language,format" << false;

        // The outer blanks of q go before encoding, and the rest becomes percent-encoded UTF-8, so
        // ë turns into %C3%AB.
        CatalogSearchForm unicode;
        unicode.q = " নদী ";
        unicode.author = "Zoë";
        QTest::newRow("unicode trimmed")
            << unicode << 1
            << "q=%E0%A6%A8%E0%A6%A6%E0%A7%80&author=Zo%C3%AB&sort=relevance&page=1&per_page=20"
            << "q,author" << false;

        // A space is written as +, so a literal + must become %2B and & must become %26. Otherwise
        // "C++ & co" would read back as other text or split into two parameters.
        CatalogSearchForm plus;
        plus.q = "C++ & co";
        plus.sort = "year_desc";
        plus.perPage = 50;
        QTest::newRow("reserved characters")
            << plus << 3 << "q=C%2B%2B+%26+co&sort=year_desc&page=3&per_page=50"
            << "q" << false;

        // A branch with no other criterion is a library browse; the default sort and paging don't
        // count against it.
        CatalogSearchForm branch;
        branch.libraryId = "b7";
        QTest::newRow("branch alone") << branch << 1 << "sort=relevance&page=1&per_page=20"
                                      << "library_id" << true;

        // One further criterion, here a title, makes it an ordinary search within the branch.
        CatalogSearchForm branchTitle = branch;
        branchTitle.title = "Rivers";
        QTest::newRow("branch with a title")
            << branchTitle << 1 << "title=Rivers&sort=relevance&page=1&per_page=20"
            << "title,library_id" << false;

        // Each text field gets a different value, so two fields swapped in the criteria would
        // change the expected query.
        CatalogSearchForm everything;
        everything.q = "q";
        everything.title = "t";
        everything.author = "a";
        everything.subject = "s";
        everything.isbn = "i";
        everything.publisher = "p";
        everything.identifier = "id";
        everything.category = "c";
        everything.genre = "g";
        everything.publishedFrom = "2001-01-01";
        everything.publishedTo = "2002-02-02";
        everything.availability = "available";
        everything.delivery = "digital";
        everything.materialType = "book";
        everything.language = "en";
        everything.format = "pdf";
        everything.sort = "title";
        everything.libraryId = "x";
        // Fixes the order of the parameters. library_id comes last in the fields but is missing
        // from the query.
        QTest::newRow("wire order")
            << everything << 1
            << "q=q&title=t&author=a&subject=s&isbn=i&publisher=p&identifier=id&category=c&genre=g"
               "&published_from=2001-01-01&published_to=2002-02-02&availability=available&delivery=digital"
               "&material_type=book&language=en&format=pdf&sort=title&page=1&per_page=20"
            << "q,title,author,subject,isbn,publisher,identifier,category,genre,published_from,published_to,"
               "availability,delivery,material_type,language,format,library_id"
            << false;
    }
    void criteria() {
        QFETCH(CatalogSearchForm, form);
        QFETCH(int, page);
        QFETCH(QString, query);
        QFETCH(QString, fields);
        QFETCH(bool, libraryBrowse);
        const auto criteria = opac::catalogSearchCriteria(form, page);
        QCOMPARE(queryOf(criteria), query);
        QCOMPARE(opac::catalogSearchFieldsText(criteria), fields);
        QCOMPARE(opac::catalogSearchIsLibraryBrowse(criteria), libraryBrowse);
        // Looks at the raw criteria before scoping, since the encoded query can't show whether the
        // branch was passed on. It must be there exactly when the form names a library.
        const bool headerSent = std::any_of(criteria.begin(), criteria.end(),
                                            [](const auto& pair) { return pair.first == "library_id"; });
        QCOMPARE(headerSent, !form.libraryId.isEmpty());
    }

    // Keys are compared in the order they were added, so a q filled in from the name stands last,
    // after sort and library_id.
    void savableCriteria_data() {
        QTest::addColumn<CatalogSearchForm>("form");
        QTest::addColumn<QString>("saved");
        CatalogSearchForm empty;
        QTest::newRow("empty form searches for its name") << empty << R"({"sort":"relevance","q":"Evening"})";
        CatalogSearchForm branch;
        branch.libraryId = "b7";
        branch.sort = "newest";
        QTest::newRow("sort and branch only")
            << branch << R"({"sort":"newest","library_id":"b7","q":"Evening"})";
        // per_page isn't saved, even when it differs from the default as 50 does here.
        CatalogSearchForm query;
        query.q = "rivers";
        query.perPage = 50;
        QTest::newRow("a query stays, no paging") << query << R"({"q":"rivers","sort":"relevance"})";
        // The name stands in for q only when nothing but sort and branch is set; a format is
        // enough to leave q out.
        CatalogSearchForm facet;
        facet.format = "pdf";
        QTest::newRow("another criterion keeps q out") << facet << R"({"format":"pdf","sort":"relevance"})";
    }
    void savableCriteria() {
        QFETCH(CatalogSearchForm, form);
        QFETCH(QString, saved);
        // "Evening" is the name given to the saved search, used as the query text when the
        // criteria hold nothing to search for.
        const Json criteria = opac::catalogCriteriaToSave(opac::catalogSavableCriteria(form), "Evening");
        QCOMPARE(QString::fromStdString(criteria.dump()), saved);
    }

    void presetAndSavedCriteriaFillTheForm() {
        // Preset criteria: texts as they are, numbers as their decimal text, fallbacks for q and branch.
        const Json preset = Json::parse(R"({"title":" Rivers ","page":3,"format":"pdf"})");
        // The preset has neither q nor library_id, so "sea" and "b7" fill in. The title keeps its
        // blanks, unlike in a saved search below.
        CatalogSearchForm form = opac::catalogFormFromInitialCriteria(preset, "sea", "b7");
        QCOMPARE(form.q, QStringLiteral("sea"));
        QCOMPARE(form.title, QStringLiteral(" Rivers "));
        QCOMPARE(form.format, QStringLiteral("pdf"));
        QCOMPARE(form.libraryId, QStringLiteral("b7"));
        QCOMPARE(form.sort, QStringLiteral("relevance"));
        // Title or format opens the panel; a query with an empty branch doesn't.
        QVERIFY(opac::catalogInitialCriteriaOpenPanel(preset));
        QVERIFY(!opac::catalogInitialCriteriaOpenPanel(Json::parse(R"({"q":"x","library_id":""})")));

        // A saved search: trimmed, blanks back to their defaults, the page size kept.
        form.perPage = 50;
        const Json saved = Json::parse(R"({"q":" x ","sort":" ","availability":"","library_id":"b2"})");
        // The form passed in still holds a title, the pdf format and branch b7. The saved search
        // replaces them all, and criteria it lacks fall back to defaults; just the page size of 50
        // carries over.
        const CatalogSearchForm applied = opac::catalogFormFromSavedSearch(form, saved);
        QCOMPARE(applied.q, QStringLiteral("x"));
        QCOMPARE(applied.title, QString());
        QCOMPARE(applied.sort, QStringLiteral("relevance"));
        QCOMPARE(applied.availability, QStringLiteral("all"));
        QCOMPARE(applied.format, QStringLiteral("all"));
        QCOMPARE(applied.libraryId, QStringLiteral("b2"));
        QCOMPARE(applied.perPage, 50);
        QVERIFY(!opac::catalogSavedSearchOpensPanel(saved));
        // An empty published_from still opens the panel, although the blank availability above did
        // not.
        QVERIFY(opac::catalogSavedSearchOpensPanel(Json::parse(R"({"published_from":""})")));

        CatalogSearchForm cleared = applied;
        // Clearing empties the query and the branch but keeps the page size.
        cleared.clear();
        QCOMPARE(cleared.q, QString());
        QCOMPARE(cleared.libraryId, QString());
        QCOMPARE(cleared.perPage, 50);
    }

    void savedSearchLinesAndUpdates() {
        // Entries keep their JSON order, the empty title is skipped and the number 2 is written as
        // text.
        QCOMPARE(opac::savedSearchCriteriaLine(
                     Json::parse(R"({"q":"rivers","sort":"relevance","title":"","page":2})")),
                 QStringLiteral("q: rivers · sort: relevance · page: 2"));
        QCOMPARE(opac::savedSearchCriteriaLine(Json()), QString());

        // The update drops the id, renames the flag to notifyNewMatches and overwrites q in place,
        // even with an empty query, so the other criteria keep their positions.
        const Json saved = Json::parse(
            R"({"id":4,"name":"Old","criteria":{"sort":"newest","q":"x","format":"pdf"},"notify_new_matches":true})");
        QCOMPARE(
            QString::fromStdString(opac::savedSearchUpdateBody(saved, "New", "").dump()),
            QStringLiteral(
                R"({"name":"New","criteria":{"sort":"newest","q":"","format":"pdf"},"notifyNewMatches":true})"));
        // Just a JSON boolean turns the flag on: the string "true" gives false. Missing criteria
        // become an object holding q alone.
        const Json noFlag = Json::parse(R"({"id":5,"name":"A","notify_new_matches":"true"})");
        QCOMPARE(QString::fromStdString(opac::savedSearchUpdateBody(noFlag, "A", "k").dump()),
                 QStringLiteral(R"({"name":"A","criteria":{"q":"k"},"notifyNewMatches":false})"));
    }

    void options() {
        const Json facet = Json::parse(R"(["pdf", 12, "epub", "pdf"])");
        int calls = 0;
        // The call number in the label shows which call produced it. The second "pdf" is the
        // fourth call, so PDF4 replaces PDF1 while the option keeps its first position; 12 becomes
        // "12" plus call 2, hence 122.
        const auto upper = [&calls](const QString& v) {
            ++calls;
            return v.toUpper() + QString::number(calls);
        };
        QCOMPARE(optionsText(opac::catalogFacetOptions(facet, "All", upper)),
                 QStringLiteral("all=All|pdf=PDF4|12=122|epub=EPUB3"));
        QCOMPARE(optionsText(opac::catalogFacetOptions(Json(), "All")), QStringLiteral("all=All"));
        // An entry with a null value and one that is no object are skipped; a missing label falls
        // back to the value, giving 7=7.
        QCOMPARE(optionsText(opac::catalogLibraryOptions(
                     Json::parse(
                         R"([{"value":null,"label":"x"},{"value":7},{"value":"b2","label":"Olaya"},"b3"])"),
                     "All libraries")),
                 QStringLiteral("all=All libraries|7=7|b2=Olaya"));
    }

    // Case, blanks, hyphens and underscores don't matter to the lookup, so several spellings share
    // "E-Book". Other codes are split into words with a capital first letter and lower case after
    // it, which makes DVD "Dvd"; separators alone give an empty label.
    void materialTypeLabels_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        QTest::newRow("E-Book") << "E-Book"
                                << "E-Book";
        QTest::newRow("e book") << "e book"
                                << "E-Book";
        QTest::newRow("Electronic Book") << "Electronic Book"
                                         << "E-Book";
        QTest::newRow("Conference-Proceeding") << "Conference-Proceeding"
                                               << "Conference Proceeding";
        QTest::newRow("journal_article") << "journal_article"
                                         << "Journal Article";
        QTest::newRow("DVD") << "DVD"
                             << "Dvd";
        QTest::newRow("underscores") << "___"
                                     << "";
        QTest::newRow("spaces") << "   "
                                << "";
        QTest::newRow("runs of blanks and hyphens") << " audio - - book "
                                                    << "Audio Book";
    }
    void materialTypeLabels() {
        QFETCH(QString, code);
        QFETCH(QString, label);
        QCOMPARE(opac::materialTypeDisplayLabel(code, "en"), label);
    }
    void materialTypeLabelsFollowTheLanguage() {
        // Checks that the label differs from the English one and isn't empty, without tying the
        // test to a particular translation.
        QVERIFY(opac::materialTypeDisplayLabel("ebook", "ar") != QStringLiteral("E-Book"));
        QVERIFY(!opac::materialTypeDisplayLabel("ebook", "ar").isEmpty());
    }
};

// Runs with a QCoreApplication, so no display is needed, but tests added here can't create
// widgets.
QTEST_GUILESS_MAIN(TestCatalogSearchCriteria)
#include "test_catalog_search_criteria.moc"
