/*
 * Builds small PDF and EPUB books in memory for tests. The EPUB builders produce XHTML chapters or
 * JPEG pages, list them in a package document and hand everything to sampleZip(), most of them
 * through bookOf(), which adds the fixed entries. File names and manifest entries are made in
 * separate places and must agree: chapter n is OEBPS/chn.xhtml, counted from 1. Generated content
 * uses fixed seeds, so equal arguments draw the same words and pixels on every run.
 * withDeclaredSize() works on a finished archive and makes its headers state a size of the
 * caller's choice.
 */
#include "sample_books.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>
#include <QtEndian>

#include <nlohmann/json.hpp>

#include <zip.h>

#include <cstdint>
#include <stdexcept>

namespace opac::test {

QByteArray samplePdf(const QList<QSizeF>& pageSizes) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // This block ends the painter and destroys the writer before the bytes are returned. The
        // PDF's closing parts are written only when painting ends, so returning earlier would give
        // a cut-off file.
        QPdfWriter writer(&buffer);
        writer.setResolution(72); // one unit per point
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setCreator(QStringLiteral("sample books"));
        QPainter painter;
        for (int i = 0; i < pageSizes.size(); ++i) {
            // A page size applies to the next page begun, so it is set before begin() for the
            // first page and before newPage() for the others. Set afterwards, each size would land
            // one page late.
            writer.setPageSize(QPageSize(pageSizes[i], QPageSize::Point));
            if (i == 0)
                painter.begin(&writer);
            else
                writer.newPage();
            const QRectF page(QPointF(0, 0), pageSizes[i]);
            painter.fillRect(page, Qt::white);
            painter.setPen(QPen(QColor(40, 80, 160), 6));
            painter.drawRect(page.adjusted(20, 20, -20, -20));
            QFont big = painter.font();
            // The page number is a quarter of the page high: 210 on a page of 842 points. It shows
            // in a rendering which page is on screen.
            big.setPixelSize(int(page.height() / 4));
            painter.setFont(big);
            painter.setPen(Qt::black);
            painter.drawText(page, Qt::AlignCenter, QString::number(i + 1));
            QFont small = big;
            small.setPixelSize(14);
            painter.setFont(small);
            // Baselines run from 60 to 170 points in steps of 22. Each line names its page and its
            // own number, so a text found by search or selection can be traced to one place.
            for (int line = 0; line < 6; ++line)
                painter.drawText(
                    QPointF(40, 60 + line * 22),
                    QStringLiteral("Page %1, line %2 of the sample book.").arg(i + 1).arg(line + 1));
        }
        // With an empty list the painter was never begun and there is nothing to end.
        if (painter.isActive())
            painter.end();
    }
    return bytes;
}

QByteArray samplePdf(int pageCount, QSizeF pageSize) {
    return samplePdf(QList<QSizeF>(pageCount, pageSize));
}

// Writes the entries in list order, which matters to formats that ask for a certain first entry.
// Throws std::runtime_error if the archive cannot be created, filled or written.
QByteArray sampleZip(const QList<ZipEntry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("zip: cannot create");
    // Closing the archive gives up its reference to the target. This second one keeps the finished
    // bytes readable afterwards and is released by the zip_source_free() at the end.
    zip_source_keep(target);
    for (const ZipEntry& entry : entries) {
        // libzip copies nothing: the bytes must live until the archive is closed.
        zip_source_t* data =
            zip_source_buffer(archive, entry.bytes.constData(), zip_uint64_t(entry.bytes.size()), 0);
        // On success the archive owns the data source; on failure it is still ours to free. No
        // overwrite flag is passed, so a name that occurs twice in the list fails here.
        if (zip_file_add(archive, entry.name.toUtf8().constData(), data, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(data);
            throw std::runtime_error("zip: cannot add");
        }
    }
    // The archive is written only now, so the entries' bytes are read here and not when they were
    // added.
    if (zip_close(archive) < 0)
        throw std::runtime_error("zip: cannot write");
    QByteArray out;
    // The buffer does not tell its size directly: seek to the end, take the position, go back and
    // read that many bytes.
    zip_source_open(target);
    zip_source_seek(target, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(target);
    zip_source_seek(target, 0, SEEK_SET);
    out.resize(qsizetype(size));
    zip_source_read(target, out.data(), zip_uint64_t(size));
    zip_source_close(target);
    zip_source_free(target);
    zip_error_fini(&error);
    return out;
}

// The path is counted from the root of the archive and goes in unescaped, so it must hold no
// characters special to XML.
QByteArray epubContainer(const QString& packagePath) {
    return QStringLiteral(
               "<?xml version=\"1.0\"?>\n"
               "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
               "<rootfiles><rootfile full-path=\"%1\" media-type=\"application/oebps-package+xml\"/>"
               "</rootfiles></container>")
        .arg(packagePath)
        .toUtf8();
}

// Takes finished XML fragments and does not escape them. Both go in with one arg() call, so a
// percent sign with a digit inside the manifest is not mistaken for a placeholder.
QByteArray epubPackageOf(const QString& manifest, const QString& spine) {
    return QStringLiteral("<?xml version=\"1.0\"?>\n"
                          "<package version=\"3.0\" xmlns=\"http://www.idpf.org/2007/opf\">"
                          "<manifest>%1</manifest><spine>%2</spine></package>")
        .arg(manifest, spine)
        .toUtf8();
}

// The hrefs are relative to the package, so with the package in OEBPS the chapters must be stored
// as OEBPS/ch1.xhtml, OEBPS/ch2.xhtml and so on without a gap.
QByteArray epubPackage(int chapterCount) {
    QString manifest, spine;
    for (int i = 1; i <= chapterCount; ++i) {
        manifest +=
            QStringLiteral("<item id=\"c%1\" href=\"ch%1.xhtml\" media-type=\"application/xhtml+xml\"/>")
                .arg(i);
        spine += QStringLiteral("<itemref idref=\"c%1\"/>").arg(i);
    }
    return epubPackageOf(manifest, spine);
}

// Heading and paragraphs are plain text and get escaped here; markup passed in would show as text.
// The language goes into the attribute as it is, and only the exact code "ar" sets the direction
// to right-to-left.
QByteArray epubChapter(const QString& heading, const QStringList& paragraphs, const QString& language) {
    QString body;
    for (const QString& p : paragraphs)
        body += QStringLiteral("<p>") + p.toHtmlEscaped() + QStringLiteral("</p>");
    const QString dir = language == QLatin1String("ar") ? QStringLiteral(" dir=\"rtl\"") : QString();
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
               "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"%1\"%2><head><title>%3</title></head>"
               "<body><section><h1>%3</h1>%4</section></body></html>")
        .arg(language, dir, heading.toHtmlEscaped(), body)
        .toUtf8();
}

// Builds the first book in the sandbox's data whose language matches exactly. Throws if the data
// file cannot be opened or no book has that language; a missing JSON key throws from the parser
// library.
QByteArray sampleEpub(const QString& language) {
    QFile file(QString::fromLocal8Bit(qgetenv("OPAC_SOURCE_DIR")) +
               QStringLiteral("/sandbox/data/digital_books.json"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("digital_books.json missing (OPAC_SOURCE_DIR)");
    // The copy is needed: at() returns a reference into the parsed document, a temporary that is
    // gone after this statement.
    const auto books = nlohmann::ordered_json::parse(file.readAll().toStdString()).at("books");
    for (const auto& book : books) {
        if (QString::fromStdString(book.at("language").get<std::string>()) != language)
            continue;
        QList<ZipEntry> entries{{"mimetype", "application/epub+zip"},
                                {"META-INF/container.xml", epubContainer("OEBPS/content.opf")}};
        int n = 0;
        for (const auto& chapter : book.at("chapters")) {
            QStringList paragraphs;
            for (const auto& p : chapter.at("paragraphs"))
                paragraphs << QString::fromStdString(p.get<std::string>());
            ++n;
            entries << ZipEntry{QStringLiteral("OEBPS/ch%1.xhtml").arg(n),
                                epubChapter(QString::fromStdString(chapter.at("heading").get<std::string>()),
                                            paragraphs, language)};
        }
        // Comes last because the number of chapters is known only after the loop. Readers find it
        // by the path in the container, not by its position.
        entries << ZipEntry{"OEBPS/content.opf", epubPackage(n)};
        return sampleZip(entries);
    }
    throw std::runtime_error("no sample book in that language");
}

namespace {

// Prepending runs backwards: the entry added last, mimetype, ends up first, where the EPUB format
// wants it, followed by the container, the package and the caller's entries. Those must not repeat
// the three names, or sampleZip() throws.
QByteArray bookOf(QList<ZipEntry> entries, const QByteArray& package) {
    entries.prepend({"OEBPS/content.opf", package});
    entries.prepend({"META-INF/container.xml", epubContainer("OEBPS/content.opf")});
    entries.prepend({"mimetype", "application/epub+zip"});
    return sampleZip(entries);
}

} // namespace

QByteArray largeChapterEpub(int chapters, qint64 bytesPerChapter) {
    QList<ZipEntry> entries;
    for (int c = 1; c <= chapters; ++c) {
        QStringList paragraphs;
        qint64 size = 0;
        // Adds paragraphs until the target is reached, so a chapter goes over it by less than one
        // paragraph. A target of 0 leaves only the heading.
        for (int i = 0; size < bytesPerChapter; ++i) {
            paragraphs << QStringLiteral("Section %1.%2: the reaction proceeds as the concentration of "
                                         "the reagent rises, and the rate follows the law stated above "
                                         "for every temperature in the table, within its error.")
                              .arg(c)
                              .arg(i);
            // The 7 counts the <p> and </p> around each paragraph. The text is plain ASCII, so its
            // characters equal its bytes in UTF-8.
            size += paragraphs.last().size() + 7;
        }
        entries << ZipEntry{QStringLiteral("OEBPS/ch%1.xhtml").arg(c),
                            epubChapter(QStringLiteral("Chapter %1").arg(c), paragraphs)};
    }
    return bookOf(entries, epubPackage(chapters));
}

// The weight here is in the number of spine items: each chapter is a separate file with a single
// short paragraph.
QByteArray longSpineEpub(int chapters) {
    QList<ZipEntry> entries;
    for (int c = 1; c <= chapters; ++c)
        entries << ZipEntry{QStringLiteral("OEBPS/ch%1.xhtml").arg(c),
                            epubChapter(QStringLiteral("Chapter %1").arg(c),
                                        {QStringLiteral("The text of chapter %1.").arg(c)})};
    return bookOf(entries, epubPackage(chapters));
}

// The spine points straight at JPEG files instead of XHTML pages. EPUB asks for a fallback for
// such items, so each names the navigation document, which is in the manifest but not in the
// spine.
QByteArray imagePagesEpub(int pages) {
    QString manifest = QStringLiteral(
        "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>");
    QString spine;
    QList<ZipEntry> entries{{"OEBPS/nav.xhtml", epubChapter(QStringLiteral("Contents"), {"Pages"})}};
    std::uint32_t seed = 7;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int p = 1; p <= pages; ++p) {
        // A plain page compresses to a few KB, one full of grain to hundreds.
        QImage page(1000, 1400, QImage::Format_RGB32);
        // Runs from 1 to 64 and jumps from page to page: 38, 11 and 48 for the first three.
        // Neighbouring pages thus differ widely in file size. Page 64 gets 1, which means no grain
        // at all.
        const int grain = 1 + (p * 37) % 64;
        for (int y = 0; y < page.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(page.scanLine(y));
            for (int x = 0; x < page.width(); ++x) {
                // The noise is centred on 200: a grain of 38 gives 181 to 218, and the largest,
                // 64, gives 168 to 231. Even with 25 taken off for blue, every channel stays
                // within 0 to 255, so nothing needs clamping.
                const int v = 200 + int(next() >> 24) % grain - grain / 2;
                line[x] = qRgb(v, v - 10, v - 25);
            }
        }
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        page.save(&buffer, "JPG", 85);
        const QString name = QStringLiteral("p%1.jpg").arg(p);
        manifest += QStringLiteral("<item id=\"p%1\" href=\"%2\" media-type=\"image/jpeg\" "
                                   "fallback=\"nav\"/>")
                        .arg(p)
                        .arg(name);
        spine += QStringLiteral("<itemref idref=\"p%1\"/>").arg(p);
        entries << ZipEntry{QStringLiteral("OEBPS/") + name, jpeg};
    }
    return bookOf(entries, epubPackageOf(manifest, spine));
}

// Strings random words into vertical paragraphs, with ruby and commas strewn in. The text makes no
// sense, but it has the mix of kanji, kana and markup that layout has to cope with.
QByteArray verticalJapaneseEpub(int chapters, int charsPerChapter) {
    const QStringList words{QStringLiteral("吾輩"),   QStringLiteral("は"),       QStringLiteral("猫"),
                            QStringLiteral("である"), QStringLiteral("名前"),     QStringLiteral("まだ"),
                            QStringLiteral("無い"),   QStringLiteral("どこ"),     QStringLiteral("で"),
                            QStringLiteral("生れた"), QStringLiteral("か"),       QStringLiteral("とんと"),
                            QStringLiteral("見当"),   QStringLiteral("が"),       QStringLiteral("つかぬ"),
                            QStringLiteral("薄暗い"), QStringLiteral("じめじめ"), QStringLiteral("した"),
                            QStringLiteral("所"),     QStringLiteral("泣いて"),   QStringLiteral("いた")};
    const QString css = QStringLiteral(
        "html { writing-mode: vertical-rl; -epub-writing-mode: vertical-rl; }\n"
        "body { font-family: serif; line-height: 1.75; text-align: justify; }\n"
        "p { text-indent: 1em; margin: 0; } rt { font-size: 50%; } .em { font-weight: bold; }\n"
        "h2 { font-size: 1.4em; margin-left: 2em; }\n");
    QList<ZipEntry> entries{{"OEBPS/style.css", css.toUtf8()}};
    QString manifest = QStringLiteral("<item id=\"css\" href=\"style.css\" media-type=\"text/css\"/>");
    QString spine;
    std::uint32_t seed = 11;
    // The low bits of such a generator repeat after a few steps. Dropping eight of them keeps the
    // small remainders taken below from falling into a visible pattern.
    auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (int c = 1; c <= chapters; ++c) {
        QString body;
        int chars = 0;
        // Checked only between paragraphs, so the last one can overshoot. Forty words of one to
        // four characters, each counted with one extra, add 80 to 200 per paragraph. Readings and
        // tags are not counted.
        while (chars < charsPerChapter) {
            QString paragraph;
            for (int w = 0; w < 40; ++w) {
                const QString& word = words[int(next() % words.size())];
                // Ruby over some kanji words, as novels print readings.
                if (word.at(0).unicode() >= 0x4E00 && next() % 4 == 0)
                    paragraph += QStringLiteral("<ruby>%1<rt>よみ</rt></ruby>").arg(word);
                else
                    paragraph += word;
                paragraph += next() % 9 == 0 ? QStringLiteral("、") : QString();
                chars += int(word.size()) + 1;
            }
            body += QStringLiteral("<p>") + paragraph + QStringLiteral("。</p>\n");
        }
        // The first arg() fills both chapter numbers. Style and body then go in together, so the
        // style's percent signs are not searched for placeholders. The same style is both linked
        // and inlined.
        const QString xhtml =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                           "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"ja\" class=\"vrtl\">"
                           "<head><title>第%1章</title><link rel=\"stylesheet\" href=\"style.css\"/>"
                           "<style>%2</style></head><body><h2>第%1章</h2>%3</body></html>")
                .arg(c)
                .arg(css, body);
        entries << ZipEntry{QStringLiteral("OEBPS/ch%1.xhtml").arg(c), xhtml.toUtf8()};
        manifest +=
            QStringLiteral("<item id=\"c%1\" href=\"ch%1.xhtml\" media-type=\"application/xhtml+xml\"/>")
                .arg(c);
        spine += QStringLiteral("<itemref idref=\"c%1\"/>").arg(c);
    }
    return bookOf(entries, epubPackageOf(manifest, spine));
}

// Changes only the stated uncompressed size; the data and the compressed size stay as they are.
// Works on its own copy of the archive. If no entry has that name, the bytes come back unchanged
// and without an error.
QByteArray withDeclaredSize(QByteArray zip, const QString& name, quint32 declaredSize) {
    const QByteArray wanted = name.toUtf8();
    auto patch = [&](const char* signature, int nameLengthAt, int nameAt, int sizeAt) {
        // Finds headers by searching for their four-byte signature instead of following the
        // archive's structure. Only a header whose whole name equals the wanted one is patched.
        for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 4)) {
            const quint16 length = qFromLittleEndian<quint16>(zip.constData() + at + nameLengthAt);
            if (zip.mid(at + nameAt, length) == wanted)
                qToLittleEndian<quint32>(declaredSize, zip.data() + at + sizeAt);
        }
    };
    // A zip states the size twice, and a reader may go by either place, so both are patched. The
    // numbers are the offsets of name length, name and uncompressed size from the signature.
    patch("PK\x03\x04", 26, 30, 22); // local header
    patch("PK\x01\x02", 28, 46, 24); // central directory
    return zip;
}

} // namespace opac::test
