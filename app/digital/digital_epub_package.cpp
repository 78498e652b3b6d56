#include "digital/digital_epub_package.h"

#include "digital/digital_content_fetch.h"
#include "feature_modules.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <QXmlStreamReader>

namespace opac {

namespace {

struct XmlElement {
    QString localName;
    QXmlStreamAttributes attributes;
};

// Every element of the document in order. The whole document is read, so that a malformed tail fails
// the load even after the element wanted was seen. Namespace processing is off: an undeclared prefix
// ("opf:item") is no error, and name() is still the local name. The reader's default limit on entity
// expansion fails an exploding document, and external entities are never resolved.
QList<XmlElement> parseElements(const QByteArray& bytes, const QStringList& wanted) {
    QXmlStreamReader xml(QString::fromUtf8(bytes));
    xml.setNamespaceProcessing(false);
    QList<XmlElement> elements;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && wanted.contains(xml.name()))
            elements << XmlElement{xml.name().toString(), xml.attributes()};
    }
    if (xml.hasError())
        throw std::runtime_error("malformed XML: " + xml.errorString().toStdString());
    return elements;
}

std::optional<QString> attribute(const QXmlStreamAttributes& attributes, QLatin1String name) {
    for (const QXmlStreamAttribute& a : attributes)
        if (a.qualifiedName() == name)
            return a.value().toString();
    return std::nullopt;
}

EpubEntry lookUp(const EpubEntryReader& read, QString name) {
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    EpubEntry entry = read(name);
    if (entry.status == EpubEntry::Status::Missing) {
        // Hrefs are URI references: "Chapter%201.xhtml" names the entry "Chapter 1.xhtml".
        const QString decoded = QUrl::fromPercentEncoding(name.toUtf8());
        if (decoded != name)
            entry = read(decoded);
    }
    if (entry.status == EpubEntry::Status::Refused)
        throw std::runtime_error("archive entry refused");
    return entry;
}

} // namespace

QString epubResolveHref(const QString& baseFolder, const QString& href) {
    QString path = href;
    const qsizetype cut = path.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (cut >= 0)
        path.truncate(cut);
    path = path.startsWith(QLatin1Char('/')) ? path.mid(1) : baseFolder + path;
    // Dot segments ("./" and "a/./b"); ".." never reaches here.
    QStringList kept;
    for (const QString& segment : path.split(QLatin1Char('/'))) {
        if (segment == QLatin1String("."))
            continue;
        kept << segment;
    }
    return kept.join(QLatin1Char('/'));
}

QList<EpubChapter> readEpubPackage(const EpubEntryReader& read) {
    const EpubEntry container = lookUp(read, QStringLiteral("META-INF/container.xml"));
    if (container.status != EpubEntry::Status::Found)
        throw DigitalReaderException(QStringLiteral("epubIncomplete"));
    const QList<XmlElement> rootfiles = parseElements(container.bytes, {QStringLiteral("rootfile")});
    if (rootfiles.isEmpty())
        throw std::runtime_error("container without a root file");
    const std::optional<QString> packagePath =
        attribute(rootfiles.first().attributes, QLatin1String("full-path"));
    if (!packagePath || packagePath->isEmpty() || packagePath->contains(QLatin1String("..")))
        throw DigitalReaderException(QStringLiteral("epubInvalidPath"));

    const EpubEntry package = lookUp(read, *packagePath);
    if (package.status != EpubEntry::Status::Found)
        throw DigitalReaderException(QStringLiteral("epubIncomplete"));
    const qsizetype slash = packagePath->lastIndexOf(QLatin1Char('/'));
    const QString base = slash >= 0 ? packagePath->left(slash + 1) : QString();

    const QList<XmlElement> elements =
        parseElements(package.bytes, {QStringLiteral("item"), QStringLiteral("itemref")});
    QHash<QString, QString> manifest;
    for (const XmlElement& item : elements) {
        if (item.localName != QLatin1String("item"))
            continue;
        const auto id = attribute(item.attributes, QLatin1String("id"));
        const auto href = attribute(item.attributes, QLatin1String("href"));
        if (!id || !href || href->contains(QLatin1String("..")))
            continue;
        manifest.insert(*id, epubResolveHref(base, *href));
    }
    QList<EpubChapter> chapters;
    for (const XmlElement& itemref : elements) {
        if (itemref.localName != QLatin1String("itemref"))
            continue;
        const auto idref = attribute(itemref.attributes, QLatin1String("idref"));
        if (!idref || !manifest.contains(*idref))
            continue;
        const EpubEntry chapter = lookUp(read, manifest.value(*idref));
        if (chapter.status != EpubEntry::Status::Found)
            throw DigitalReaderException(QStringLiteral("epubIncomplete"));
        chapters << EpubChapter{QString::fromUtf8(chapter.bytes)};
    }
    return chapters;
}

QList<EpubChapter> readEpubArchive(const QByteArray& bytes, EpubArchiveBackend& archive) {
    if (!archive.open(bytes))
        throw std::runtime_error("the content is no ZIP archive");
    return readEpubPackage([&archive](const QString& name) { return archive.entry(name); });
}

std::unique_ptr<EpubArchiveBackend> makeEpubArchiveBackend() {
    QString error;
    auto backend = engine::createFeature<EpubArchiveBackend>(QStringLiteral("opac_reader"),
                                                             "opacCreateEpubArchiveBackend", &error);
    if (!backend)
        throw std::runtime_error(error.toStdString());
    return backend;
}

QCoro::Task<QList<EpubChapter>> loadEpub(QUrl uri, EpubArchiveFactory makeArchive) {
    QByteArray bytes;
    try {
        bytes = co_await fetchDigitalContent(uri);
    } catch (const DigitalContentStatusError&) {
        throw DigitalReaderException(QStringLiteral("epubOpenFailed"));
    }
    std::unique_ptr<EpubArchiveBackend> archive = makeArchive ? makeArchive() : makeEpubArchiveBackend();
    co_return readEpubArchive(bytes, *archive);
}

} // namespace opac
