#pragma once

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>

// Sample books made on the spot: PDFs drawn with the PDF writer, EPUB archives written with libzip
// from the chapter texts of sandbox/data/digital_books.json, and broken or hostile archives.
namespace opac::test {

// A PDF with one page per size (in points); each page shows its number large, a frame and a few lines.
QByteArray samplePdf(const QList<QSizeF>& pageSizes);
QByteArray samplePdf(int pageCount, QSizeF pageSize = {600, 800});

struct ZipEntry {
    QString name;
    QByteArray bytes;
};
// A ZIP archive of the entries, deflated.
QByteArray sampleZip(const QList<ZipEntry>& entries);

// The standard container naming `packagePath`.
QByteArray epubContainer(const QString& packagePath);
// A package document with this manifest and spine.
QByteArray epubPackageOf(const QString& manifest, const QString& spine);
// A package document over the chapters "ch<i>.xhtml" in its folder, in spine order.
QByteArray epubPackage(int chapterCount);
// An XHTML chapter with a heading and paragraphs.
QByteArray epubChapter(const QString& heading, const QStringList& paragraphs, const QString& language = "en");

// The sample book of `language` ("en", "bn", "ar") as an EPUB at OEBPS/content.opf.
QByteArray sampleEpub(const QString& language);

// Books of the shapes publishers make, written on the spot (deterministic):
// `chapters` chapters of about `bytesPerChapter` bytes of English paragraphs each (a textbook).
QByteArray largeChapterEpub(int chapters, qint64 bytesPerChapter);
// A spine of `chapters` short chapters (a classic split into many files).
QByteArray longSpineEpub(int chapters);
// A picture book: the spine names JPEG pages (from about 10 KB to about 700 KB) whose manifest items
// fall back to the navigation document.
QByteArray imagePagesEpub(int pages);
// A Japanese novel in vertical writing: a linked and an inline style sheet, ruby over the kanji,
// `chapters` chapters of about `charsPerChapter` characters.
QByteArray verticalJapaneseEpub(int chapters, int charsPerChapter);

// Sets the uncompressed size that the archive declares for `name` (central and local headers), as a
// lying archive would.
QByteArray withDeclaredSize(QByteArray zip, const QString& name, quint32 declaredSize);

} // namespace opac::test
