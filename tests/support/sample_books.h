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
// A package document over the chapters "ch<i>.xhtml" in its folder, in spine order.
QByteArray epubPackage(int chapterCount);
// An XHTML chapter with a heading and paragraphs.
QByteArray epubChapter(const QString& heading, const QStringList& paragraphs, const QString& language = "en");

// The sample book of `language` ("en", "bn", "ar") as an EPUB at OEBPS/content.opf.
QByteArray sampleEpub(const QString& language);

// Sets the uncompressed size that the archive declares for `name` (central and local headers), as a
// lying archive would.
QByteArray withDeclaredSize(QByteArray zip, const QString& name, quint32 declaredSize);

} // namespace opac::test
