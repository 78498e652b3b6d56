#include "digital/digital_epub_package.h"

#include "core/opac_run_away.h"
#include "digital/digital_content_fetch.h"
#include "feature_modules.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>

namespace opac {

namespace {

struct XmlElement {
    QString localName;
    QXmlStreamAttributes attributes;
};

// Every element of the document whose local name is wanted, in order. The whole document is read, so
// that a malformed tail fails the load even after the element wanted was seen. Namespace processing
// is off: an undeclared prefix ("opf:item") is no error, and name() is still the local name. The
// reader's default limit on entity expansion fails an exploding document, and external entities are
// never resolved.
QList<XmlElement> parseElements(const QByteArray& bytes, const QStringList& wanted) {
    const QString text = QString::fromUtf8(bytes);
    QXmlStreamReader xml(text);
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

// The names an entry may stand under: as written with slashes, then percent-decoded (hrefs are URI
// references: "Chapter%201.xhtml" names the entry "Chapter 1.xhtml").
QStringList entryNames(QString name) {
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString decoded = QUrl::fromPercentEncoding(name.toUtf8());
    return decoded != name ? QStringList{name, decoded} : QStringList{name};
}

EpubEntry lookUp(const EpubEntryReader& read, const QString& name, qint64 maxBytes) {
    EpubEntry entry;
    for (const QString& candidate : entryNames(name)) {
        entry = read(candidate, maxBytes);
        if (entry.status != EpubEntry::Status::Missing)
            break;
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

std::optional<int> epubNestingDepth(QStringView html, int limit) {
    // Elements whose end tag HTML lets a book leave out, and elements that never have one: they do
    // not count, so a sloppy chapter of unclosed paragraphs is no deep one.
    static const QSet<QString> flat = {
        QStringLiteral("p"),        QStringLiteral("li"),      QStringLiteral("dt"),
        QStringLiteral("dd"),       QStringLiteral("tr"),      QStringLiteral("td"),
        QStringLiteral("th"),       QStringLiteral("thead"),   QStringLiteral("tbody"),
        QStringLiteral("tfoot"),    QStringLiteral("option"),  QStringLiteral("optgroup"),
        QStringLiteral("colgroup"), QStringLiteral("caption"), QStringLiteral("rt"),
        QStringLiteral("rp"),       QStringLiteral("html"),    QStringLiteral("head"),
        QStringLiteral("body"),     QStringLiteral("br"),      QStringLiteral("hr"),
        QStringLiteral("img"),      QStringLiteral("meta"),    QStringLiteral("link"),
        QStringLiteral("input"),    QStringLiteral("col"),     QStringLiteral("area"),
        QStringLiteral("base"),     QStringLiteral("wbr"),     QStringLiteral("source"),
        QStringLiteral("track"),    QStringLiteral("param"),   QStringLiteral("embed")};
    int depth = 0, deepest = 0;
    const qsizetype n = html.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (html[i] != u'<')
            continue;
        if (i + 1 >= n)
            break;
        const QChar next = html[i + 1];
        if (next == u'!' || next == u'?') {
            // Comment, declaration, CDATA or processing instruction.
            const bool comment = html.mid(i, 4) == u"<!--";
            const qsizetype end = comment ? html.indexOf(u"-->", i + 4) : html.indexOf(u'>', i + 2);
            if (end < 0)
                break;
            i = end;
            continue;
        }
        const bool closing = next == u'/';
        qsizetype j = i + (closing ? 2 : 1);
        const qsizetype nameStart = j;
        while (j < n && (html[j].isLetterOrNumber() || html[j] == u':' || html[j] == u'-' || html[j] == u'_'))
            ++j;
        if (j == nameStart)
            continue; // a "<" in text
        QString name = html.mid(nameStart, j - nameStart).toString().toLower();
        if (const qsizetype colon = name.lastIndexOf(u':'); colon >= 0)
            name = name.mid(colon + 1);
        // The end of the tag, past quoted attribute values.
        QChar quote;
        while (j < n && (!quote.isNull() || html[j] != u'>')) {
            if (!quote.isNull()) {
                if (html[j] == quote)
                    quote = QChar();
            } else if (html[j] == u'"' || html[j] == u'\'') {
                quote = html[j];
            }
            ++j;
        }
        if (j >= n)
            break;
        const bool selfClosing = html[j - 1] == u'/';
        i = j;
        if (flat.contains(name) || selfClosing)
            continue;
        if (closing) {
            depth = std::max(0, depth - 1);
            continue;
        }
        deepest = std::max(deepest, ++depth);
        if (deepest > limit)
            return std::nullopt;
    }
    return deepest;
}

namespace {

// The package document found through the container, and the folder its hrefs start from.
struct PackageDocument {
    QByteArray bytes;
    QString base;
};

PackageDocument findPackage(const EpubEntryReader& read) {
    const EpubEntry container = lookUp(read, QStringLiteral("META-INF/container.xml"), kEpubMaxPackageBytes);
    if (container.status != EpubEntry::Status::Found)
        throw DigitalReaderException(QStringLiteral("epubIncomplete"));
    const QList<XmlElement> rootfiles = parseElements(container.bytes, {QStringLiteral("rootfile")});
    if (rootfiles.isEmpty())
        throw std::runtime_error("container without a root file");
    const std::optional<QString> packagePath =
        attribute(rootfiles.first().attributes, QLatin1String("full-path"));
    if (!packagePath || packagePath->isEmpty() || packagePath->contains(QLatin1String("..")))
        throw DigitalReaderException(QStringLiteral("epubInvalidPath"));

    EpubEntry package = lookUp(read, *packagePath, kEpubMaxPackageBytes);
    if (package.status != EpubEntry::Status::Found)
        throw DigitalReaderException(QStringLiteral("epubIncomplete"));
    const qsizetype slash = packagePath->lastIndexOf(QLatin1Char('/'));
    return {std::move(package.bytes), slash >= 0 ? packagePath->left(slash + 1) : QString()};
}

QStringList spineOf(const QList<XmlElement>& elements, const QString& base) {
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
    QStringList spine;
    QSet<QString> seen;
    for (const XmlElement& itemref : elements) {
        if (itemref.localName != QLatin1String("itemref"))
            continue;
        const auto idref = attribute(itemref.attributes, QLatin1String("idref"));
        if (!idref || !manifest.contains(*idref))
            continue;
        // A chapter the spine names again is read once, where it first stands.
        const QString path = manifest.value(*idref);
        if (seen.contains(path))
            continue;
        seen.insert(path);
        spine << path;
        if (spine.size() > kEpubMaxChapters)
            throw std::runtime_error("the spine lists more chapters than the reader takes");
    }
    return spine;
}

} // namespace

QStringList readEpubSpine(const EpubEntryReader& read) {
    const PackageDocument package = findPackage(read);
    return spineOf(parseElements(package.bytes, {QStringLiteral("item"), QStringLiteral("itemref")}),
                   package.base);
}

EpubChapter readEpubChapter(const EpubEntryReader& read, const QString& path) {
    EpubEntry chapter = lookUp(read, path, kEpubMaxChapterBytes);
    if (chapter.status != EpubEntry::Status::Found)
        throw DigitalReaderException(QStringLiteral("epubIncomplete"));
    EpubChapter result{QString::fromUtf8(chapter.bytes)};
    chapter.bytes = QByteArray();
    const qint64 tags = std::max<qint64>(1, result.html.count(QLatin1Char('<')));
    const qint64 limit = std::clamp<qint64>(kEpubNestingWork / tags, kEpubMaxNesting, kEpubMaxNesting * 64);
    if (!epubNestingDepth(result.html, int(limit)))
        throw std::runtime_error("a chapter is nested deeper than the reader takes");
    return result;
}

QList<EpubChapter> readEpubPackage(const EpubEntryReader& read) {
    QList<EpubChapter> chapters;
    for (const QString& path : readEpubSpine(read))
        chapters << readEpubChapter(read, path);
    return chapters;
}

QList<EpubChapter> readEpubArchive(const QByteArray& bytes, EpubArchiveBackend& archive) {
    if (!archive.open(bytes))
        throw std::runtime_error("the content is no ZIP archive");
    const EpubEntryReader read = [&archive](const QString& name, qint64 maxBytes) {
        return archive.entry(name, maxBytes);
    };
    const QStringList spine = readEpubSpine(read);
    // A book whose chapters declare more than the reader takes is refused before any is inflated; a
    // book that declares less than it holds is stopped by the archive's own count.
    qint64 declared = 0;
    for (const QString& path : spine) {
        for (const QString& name : entryNames(path)) {
            const qint64 size = archive.declaredSize(name);
            if (size >= 0) {
                declared += std::min(size, kEpubMaxBookBytes + 1);
                break;
            }
        }
        if (declared > kEpubMaxBookBytes)
            throw std::runtime_error("the chapters are larger than the reader takes");
    }
    QList<EpubChapter> chapters;
    chapters.reserve(spine.size());
    for (const QString& path : spine)
        chapters << readEpubChapter(read, path);
    return chapters;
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
        bytes = co_await fetchDigitalContent(uri, QStringLiteral("epub"));
    } catch (const DigitalContentStatusError&) {
        throw DigitalReaderException(QStringLiteral("epubOpenFailed"));
    }
    // The archive is made here (it may load the feature module) and read on a pool thread, which
    // owns it and the bytes: inflating and decoding a large book would hold the window.
    std::shared_ptr<EpubArchiveBackend> archive = makeArchive ? makeArchive() : makeEpubArchiveBackend();
    auto chapters = std::make_shared<QList<EpubChapter>>();
    co_await opacRunAway([archive, chapters, bytes = std::move(bytes)]() mutable {
        const QByteArray held = std::move(bytes);
        *chapters = readEpubArchive(held, *archive);
    });
    co_return std::move(*chapters);
}

} // namespace opac
