/*
 * Checks how EPUB bytes become a list of chapters, for well-formed, broken and oversized books.
 * Small builders assemble packages in memory as zip entries, and a table pairs each archive with
 * an expected string. One helper runs the reader on the bytes and folds its result, or the
 * exception it throws, into such a string, so a single comparison covers success and failure
 * alike. A separate test goes through real files and the asynchronous loader instead.
 */
#include "digital/digital_epub_package.h"
#include "feature_modules.h"
#include "opac_test_util.h"
#include "sample_books.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>

using namespace opac;
using opac::test::ZipEntry;

namespace {

// The text is used both as the title and after "Body of ", the marker that outcome() searches for.
// Since outcome() keeps three characters after the marker, the rows pass three-letter texts such
// as "one" or "two".
QByteArray chapter(const char* text) {
    return opac::test::epubChapter(QString::fromUtf8(text),
                                   {QStringLiteral("Body of ") + QString::fromUtf8(text)});
}

// A book at OEBPS/content.opf whose package document is `package`.
QByteArray book(const QByteArray& package, QList<ZipEntry> extra = {}) {
    // The EPUB container format wants mimetype as the first entry, so extra entries go after these
    // three. With no extras the archive holds a package but no chapter files.
    QList<ZipEntry> entries{{"mimetype", "application/epub+zip"},
                            {"META-INF/container.xml", opac::test::epubContainer("OEBPS/content.opf")},
                            {"OEBPS/content.opf", package}};
    return opac::test::sampleZip(entries + extra);
}

QByteArray opf(const QString& manifest, const QString& spine) {
    return opac::test::epubPackageOf(manifest, spine);
}

// The inner markup is inserted unescaped, so a row can supply a rootfile element with a bad or
// absent attribute, or an empty string for a container that lists no package.
QByteArray container(const QString& inner) {
    return QStringLiteral("<?xml version=\"1.0\"?><container><rootfiles>%1</rootfiles></container>")
        .arg(inner)
        .toUtf8();
}

// "ok:<n>:<first chapter's text fragment>", the key of a DigitalReaderException, or "failure".
QString outcome(const QByteArray& bytes) {
    auto archive = makeEpubArchiveBackend();
    try {
        const QList<EpubChapter> chapters = readEpubArchive(bytes, *archive);
        QString first;
        if (!chapters.isEmpty()) {
            // The marker "Body of " is 8 characters long, so at + 8 is where the chapter's own
            // text starts: "Body of one" gives "one". HTML without the marker gives "?", and an
            // empty chapter list leaves the fragment empty, as in "ok:0:".
            const qsizetype at = chapters.first().html.indexOf(QStringLiteral("Body of "));
            first = at < 0 ? QStringLiteral("?") : chapters.first().html.mid(at + 8, 3);
        }
        return QStringLiteral("ok:%1:%2").arg(chapters.size()).arg(first);
    } catch (const DigitalReaderException& e) {
        // Only this exception type carries a key, so its handler comes first; other standard
        // exceptions collapse to "failure". A row expecting a key therefore also fixes which kind
        // of error is thrown.
        return e.messageKey;
    } catch (const std::exception&) {
        return QStringLiteral("failure");
    }
}

} // namespace

class TestEpubLoading : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // Qt Test runs this slot once before the other tests. If OPAC_BUILD_DIR is unset, the
        // folder becomes "/data".
        engine::setFeatureModuleFolder(qEnvironmentVariable("OPAC_BUILD_DIR") + QStringLiteral("/data"));
    }

    // Qt Test pairs this slot with archives() by its _data suffix. Column names and types must
    // match the QFETCH calls there; a plain string literal streamed into a row is stored as a
    // QString, which fits the second column.
    void archives_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        const QByteArray one = chapter("one");
        const QString item1 = QStringLiteral("<item id=\"a\" href=\"ch1.xhtml\"/>");
        QTest::newRow("plain book") << book(opf(item1, "<itemref idref=\"a\"/>"), {{"OEBPS/ch1.xhtml", one}})
                                    << "ok:1:one";
        QTest::newRow("not a zip") << QByteArray("%PDF-1.4 not a zip at all") << "failure";
        QTest::newRow("no container")
            << opac::test::sampleZip({{"OEBPS/content.opf", opf(item1, "")}}) << "epubIncomplete";
        QTest::newRow("root file without full-path")
            << opac::test::sampleZip({{"META-INF/container.xml", container("<rootfile/>")}})
            << "epubInvalidPath";
        QTest::newRow("package path climbing out")
            << opac::test::sampleZip(
                   {{"META-INF/container.xml", container("<rootfile full-path=\"../x.opf\"/>")}})
            << "epubInvalidPath";
        QTest::newRow("container without a root file")
            << opac::test::sampleZip({{"META-INF/container.xml", container("")}}) << "failure";
        // The first rootfile is readable and a.opf exists, so stopping there would hide the error.
        // Expecting "failure" requires the rest of the container to be parsed too.
        QTest::newRow("malformed tail after the root file")
            << opac::test::sampleZip({{"META-INF/container.xml",
                                       "<container><rootfile full-path=\"a.opf\"/><broken></container>"},
                                      {"a.opf", opf("", "")}})
            << "failure";
        QTest::newRow("package missing")
            << opac::test::sampleZip(
                   {{"META-INF/container.xml", opac::test::epubContainer("OEBPS/content.opf")}})
            << "epubIncomplete";
        // An href is resolved against the package's folder and its fragment is dropped: OEBPS/
        // plus Text/ch1.xhtml#start names OEBPS/Text/ch1.xhtml.
        QTest::newRow("href in a subfolder with a fragment")
            << book(opf("<item id=\"a\" href=\"Text/ch1.xhtml#start\"/>", "<itemref idref=\"a\"/>"),
                    {{"OEBPS/Text/ch1.xhtml", one}})
            << "ok:1:one";
        QTest::newRow("package at the root")
            << opac::test::sampleZip({{"META-INF/container.xml", opac::test::epubContainer("content.opf")},
                                      {"content.opf", opf(item1, "<itemref idref=\"a\"/>")},
                                      {"ch1.xhtml", one}})
            << "ok:1:one";
        // The entry ch1.xhtml does exist at the root, so following the href would give two
        // chapters starting with "one". Dropping item a leaves its itemref without a target, and
        // only "two" remains.
        QTest::newRow("href with dot-dot is ignored")
            << book(opf("<item id=\"a\" href=\"../ch1.xhtml\"/><item id=\"b\" href=\"ch2.xhtml\"/>",
                        "<itemref idref=\"a\"/><itemref idref=\"b\"/>"),
                    {{"ch1.xhtml", one}, {"OEBPS/ch2.xhtml", chapter("two")}})
            << "ok:1:two";
        // Here the manifest knows the id but the archive lacks the file, which is an error. An
        // itemref whose id is absent from the manifest is merely skipped, as the "no usable spine
        // entries" row shows.
        QTest::newRow("spine names a missing file")
            << book(opf(item1, "<itemref idref=\"a\"/>")) << "epubIncomplete";
        QTest::newRow("prefixed elements")
            << book("<opf:package><opf:manifest><opf:item id=\"a\" href=\"ch1.xhtml\"/></opf:manifest>"
                    "<opf:spine><opf:itemref idref=\"a\"/></opf:spine></opf:package>",
                    {{"OEBPS/ch1.xhtml", one}})
            << "ok:1:one";
        QTest::newRow("no usable spine entries")
            << book(opf(item1, "<itemref/><itemref idref=\"zzz\"/>"), {{"OEBPS/ch1.xhtml", one}}) << "ok:0:";
        QTest::newRow("later item with the same id wins")
            << book(opf(item1 + "<item id=\"a\" href=\"ch2.xhtml\"/>", "<itemref idref=\"a\"/>"),
                    {{"OEBPS/ch1.xhtml", one}, {"OEBPS/ch2.xhtml", chapter("two")}})
            << "ok:1:two";
        QTest::newRow("percent-encoded href names a spaced entry")
            << book(opf("<item id=\"a\" href=\"Chapter%201.xhtml\"/>", "<itemref idref=\"a\"/>"),
                    {{"OEBPS/Chapter 1.xhtml", one}})
            << "ok:1:one";
        QTest::newRow("names compare case-sensitively")
            << book(opf(item1, "<itemref idref=\"a\"/>"), {{"oebps/CH1.xhtml", one}}) << "epubIncomplete";
        QTest::newRow("backslashes in hrefs")
            << book(opf("<item id=\"a\" href=\"Text\\ch1.xhtml\"/>", "<itemref idref=\"a\"/>"),
                    {{"OEBPS/Text/ch1.xhtml", one}})
            << "ok:1:one";

        // Hostile packages.
        QString laughs = QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE c [<!ENTITY l0 \"ha\">");
        // Each entity refers ten times to the one before it, so l9 would expand to 10^9 copies of
        // "ha", about two billion characters, from a document of under a kilobyte.
        for (int i = 1; i < 10; ++i)
            laughs += QStringLiteral("<!ENTITY l%1 \"&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;\">")
                          .arg(i)
                          .arg(i - 1);
        laughs += QStringLiteral("]><container><rootfile full-path=\"&l9;\"/></container>");
        QTest::newRow("billion laughs")
            << opac::test::sampleZip({{"META-INF/container.xml", laughs.toUtf8()}}) << "failure";
        const QByteArray external =
            "<?xml version=\"1.0\"?><!DOCTYPE c [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
            "<container><rootfile full-path=\"&x;\"/></container>";
        QTest::newRow("external entity")
            << opac::test::sampleZip({{"META-INF/container.xml", external}}) << "failure";
        // One byte over the per-entry limit, the smallest size that must be refused.
        const QByteArray huge(kEpubMaxEntryBytes + 1, 'a');
        QTest::newRow("entry inflating past its cap")
            << book(opf(item1, "<itemref idref=\"a\"/>"), {{"OEBPS/ch1.xhtml", huge}}) << "failure";
        // The declared size of 100 is well within the limit while the data exceeds it, so the
        // limit has to hold for the bytes actually inflated, not just for the header.
        QTest::newRow("entry lying about its size")
            << opac::test::withDeclaredSize(
                   book(opf(item1, "<itemref idref=\"a\"/>"), {{"OEBPS/ch1.xhtml", huge}}), "OEBPS/ch1.xhtml",
                   100)
            << "failure";
        // Each chapter declares 60 MiB: refused before any is inflated.
        QString manifest, spine;
        QList<ZipEntry> many;
        for (int i = 0; i < 9; ++i) {
            manifest += QStringLiteral("<item id=\"c%1\" href=\"c%1.xhtml\"/>").arg(i);
            spine += QStringLiteral("<itemref idref=\"c%1\"/>").arg(i);
            many << ZipEntry{QStringLiteral("OEBPS/c%1.xhtml").arg(i), chapter("big")};
        }
        QByteArray declaring = book(opf(manifest, spine), many);
        // Each pass patches the result of the previous one, so all nine declarations add up: 9 x
        // 60 MiB is 540 MiB, though the stored chapters are tiny.
        for (int i = 0; i < 9; ++i)
            declaring = opac::test::withDeclaredSize(declaring, QStringLiteral("OEBPS/c%1.xhtml").arg(i),
                                                     60 * 1024 * 1024);
        QTest::newRow("chapters declaring past the book's cap") << declaring << "failure";
        QString tooMany;
        // The inclusive bound yields kEpubMaxChapters + 1 entries.
        for (int i = 0; i <= kEpubMaxChapters; ++i)
            tooMany += QStringLiteral("<itemref idref=\"c%1\"/>").arg(i);
        QString tooManyItems;
        for (int i = 0; i <= kEpubMaxChapters; ++i)
            tooManyItems += QStringLiteral("<item id=\"c%1\" href=\"c%1.xhtml\"/>").arg(i);
        // No chapter files are added. A missing chapter would report "epubIncomplete", so
        // expecting "failure" means the count is checked before the entries are looked up.
        QTest::newRow("a spine one past the chapter limit") << book(opf(tooManyItems, tooMany)) << "failure";
        // The padding alone equals the limit, so the package around it pushes the document over. A
        // trailing comment is still well-formed XML, which leaves size as the reason for refusal.
        QTest::newRow("a package document past its cap")
            << book(opf(item1, "<itemref idref=\"a\"/>") + "<!--" + QByteArray(kEpubMaxPackageBytes, ' ') +
                        "-->",
                    {{"OEBPS/ch1.xhtml", one}})
            << "failure";

        // Books publishers make.
        QStringList paragraphs{QStringLiteral("Body of big")};
        // The list starts with the marker paragraph, so numbering runs from 1 to 59,999. At
        // roughly 53 characters each, the paragraphs come to about 3.2 million characters before
        // any markup.
        while (paragraphs.size() < 60'000)
            paragraphs << QStringLiteral("A paragraph of a chapter of a textbook, number %1.")
                              .arg(paragraphs.size());
        const QByteArray threeMb = opac::test::epubChapter(QStringLiteral("Big"), paragraphs);
        // Guards the row's premise: if the generated chapter shrank, the row would no longer test
        // a large one. A failure here returns at once, so the rows below would not be added.
        QVERIFY(threeMb.size() > 3'000'000);
        QTest::newRow("a chapter of 3 MB")
            << book(opf(item1, "<itemref idref=\"a\"/>"), {{"OEBPS/ch1.xhtml", threeMb}}) << "ok:1:big";
        // The "?" in this and the next two rows means the first chapter lacks the "Body of "
        // marker; what they check is the chapter count.
        QTest::newRow("a spine of 5,000 chapters") << opac::test::longSpineEpub(5000) << "ok:5000:?";
        QTest::newRow("a spine of JPEG pages with a fallback") << opac::test::imagePagesEpub(12) << "ok:12:?";
        QTest::newRow("a Japanese novel in vertical writing")
            << opac::test::verticalJapaneseEpub(4, 20'000) << "ok:4:?";
    }
    void archives() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QCOMPARE(outcome(bytes), expected);
    }

    // A file URI is read from disk; the three sample books load with their chapters in order.
    void sampleBooksFromFiles() {
        // The folder and its files are deleted when this object goes out of scope, so it has to
        // outlive every load below.
        QTemporaryDir dir;
        for (const char* language : {"en", "bn", "ar"}) {
            const QString path =
                dir.filePath(QStringLiteral("opac-book-%1.epub").arg(QLatin1String(language)));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(opac::test::sampleEpub(QLatin1String(language)));
            // Closing flushes buffered data, so the loader sees the whole book when it opens the
            // path.
            file.close();
            auto task = loadEpub(QUrl::fromLocalFile(path));
            const QList<EpubChapter> chapters = opac::test::awaitTask(std::move(task));
            QCOMPARE(chapters.size(), QLatin1String(language) == QLatin1String("en") ? 3 : 2);
            QVERIFY(chapters.first().html.contains(QStringLiteral("<h1>")));
        }
        // The call stands outside the throwing check on purpose of the contract: a missing file
        // must surface as an exception when the task is awaited, not from loadEpub itself.
        auto missing = loadEpub(QUrl::fromLocalFile(dir.filePath("nothing.epub")));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, opac::test::awaitTask(std::move(missing)));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include below is
// required because a Q_OBJECT class is defined in a source file rather than a header.
QTEST_GUILESS_MAIN(TestEpubLoading)
#include "test_epub_loading.moc"
