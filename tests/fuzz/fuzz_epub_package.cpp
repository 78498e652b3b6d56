// The EPUB package read from an archive's entries: the container, the package document's manifest
// and spine, and the chapters. The input lists the entries as text, each one
//   "@@ <name>\n<bytes>" (separated by "\n@@ "); a name that ends in " !" is an entry the archive
// refuses (broken, or inflating past its caps).
#include "digital/digital_epub_package.h"

#include "fuzz_support.h"

#include <QHash>
#include <QSet>

using namespace opac;

namespace {

QHash<QString, EpubEntry> entriesOf(const QByteArray& input) {
    QHash<QString, EpubEntry> entries;
    if (!input.startsWith("@@ "))
        return entries;
    qsizetype at = 3;
    while (at <= input.size()) {
        qsizetype next = input.indexOf("\n@@ ", at);
        if (next < 0)
            next = input.size();
        const QByteArray record = input.mid(at, next - at);
        const qsizetype newline = record.indexOf('\n');
        QByteArray name = newline < 0 ? record : record.left(newline);
        EpubEntry entry;
        entry.status = EpubEntry::Status::Found;
        if (name.endsWith(" !")) {
            name.chop(2);
            entry.status = EpubEntry::Status::Refused;
        } else {
            entry.bytes = newline < 0 ? QByteArray() : record.mid(newline + 1);
        }
        entries.insert(QString::fromUtf8(name), entry);
        at = next + 4;
    }
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QHash<QString, EpubEntry> entries = entriesOf(fuzz::bytes(data, size));
    int lookUps = 0;
    const EpubEntryReader read = [&](const QString& name, qint64 maxBytes) {
        ++lookUps;
        EpubEntry entry = entries.value(name);
        if (entry.status == EpubEntry::Status::Found && entry.bytes.size() > maxBytes)
            entry = {EpubEntry::Status::Refused, {}};
        return entry;
    };
    try {
        const QList<EpubChapter> chapters = readEpubPackage(read);
        // Every chapter is an entry of the book, and looking them up stays in proportion to the spine.
        QSet<QString> texts;
        for (const EpubEntry& entry : entries)
            if (entry.status == EpubEntry::Status::Found)
                texts.insert(QString::fromUtf8(entry.bytes));
        for (const EpubChapter& chapter : chapters)
            OPAC_FUZZ_CHECK(texts.contains(chapter.html));
        OPAC_FUZZ_CHECK(lookUps <= 2 * (chapters.size() + 2));
    } catch (const DigitalReaderException& e) {
        const QString key = e.messageKey;
        OPAC_FUZZ_CHECK(key == u"epubIncomplete" || key == u"epubInvalidPath");
    } catch (const std::runtime_error&) {
    }
    return 0;
}
