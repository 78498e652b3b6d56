#include "sample_books.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>
#include <QtEndian>

#include <nlohmann/json.hpp>

#include <zip.h>

#include <stdexcept>

namespace opac::test {

QByteArray samplePdf(const QList<QSizeF>& pageSizes) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72); // one unit per point
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setCreator(QStringLiteral("sample books"));
        QPainter painter;
        for (int i = 0; i < pageSizes.size(); ++i) {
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
            big.setPixelSize(int(page.height() / 4));
            painter.setFont(big);
            painter.setPen(Qt::black);
            painter.drawText(page, Qt::AlignCenter, QString::number(i + 1));
            QFont small = big;
            small.setPixelSize(14);
            painter.setFont(small);
            for (int line = 0; line < 6; ++line)
                painter.drawText(
                    QPointF(40, 60 + line * 22),
                    QStringLiteral("Page %1, line %2 of the sample book.").arg(i + 1).arg(line + 1));
        }
        if (painter.isActive())
            painter.end();
    }
    return bytes;
}

QByteArray samplePdf(int pageCount, QSizeF pageSize) {
    return samplePdf(QList<QSizeF>(pageCount, pageSize));
}

QByteArray sampleZip(const QList<ZipEntry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("zip: cannot create");
    zip_source_keep(target);
    for (const ZipEntry& entry : entries) {
        // libzip copies nothing: the bytes must live until the archive is closed.
        zip_source_t* data =
            zip_source_buffer(archive, entry.bytes.constData(), zip_uint64_t(entry.bytes.size()), 0);
        if (zip_file_add(archive, entry.name.toUtf8().constData(), data, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(data);
            throw std::runtime_error("zip: cannot add");
        }
    }
    if (zip_close(archive) < 0)
        throw std::runtime_error("zip: cannot write");
    QByteArray out;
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

QByteArray epubContainer(const QString& packagePath) {
    return QStringLiteral(
               "<?xml version=\"1.0\"?>\n"
               "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
               "<rootfiles><rootfile full-path=\"%1\" media-type=\"application/oebps-package+xml\"/>"
               "</rootfiles></container>")
        .arg(packagePath)
        .toUtf8();
}

QByteArray epubPackage(int chapterCount) {
    QString manifest, spine;
    for (int i = 1; i <= chapterCount; ++i) {
        manifest +=
            QStringLiteral("<item id=\"c%1\" href=\"ch%1.xhtml\" media-type=\"application/xhtml+xml\"/>")
                .arg(i);
        spine += QStringLiteral("<itemref idref=\"c%1\"/>").arg(i);
    }
    return QStringLiteral("<?xml version=\"1.0\"?>\n"
                          "<package version=\"3.0\" xmlns=\"http://www.idpf.org/2007/opf\">"
                          "<manifest>%1</manifest><spine>%2</spine></package>")
        .arg(manifest, spine)
        .toUtf8();
}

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

QByteArray sampleEpub(const QString& language) {
    QFile file(QString::fromLocal8Bit(qgetenv("OPAC_SOURCE_DIR")) +
               QStringLiteral("/sandbox/data/digital_books.json"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("digital_books.json missing (OPAC_SOURCE_DIR)");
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
        entries << ZipEntry{"OEBPS/content.opf", epubPackage(n)};
        return sampleZip(entries);
    }
    throw std::runtime_error("no sample book in that language");
}

QByteArray withDeclaredSize(QByteArray zip, const QString& name, quint32 declaredSize) {
    const QByteArray wanted = name.toUtf8();
    auto patch = [&](const char* signature, int nameLengthAt, int nameAt, int sizeAt) {
        for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 4)) {
            const quint16 length = qFromLittleEndian<quint16>(zip.constData() + at + nameLengthAt);
            if (zip.mid(at + nameAt, length) == wanted)
                qToLittleEndian<quint32>(declaredSize, zip.data() + at + sizeAt);
        }
    };
    patch("PK\x03\x04", 26, 30, 22); // local header
    patch("PK\x01\x02", 28, 46, 24); // central directory
    return zip;
}

} // namespace opac::test
