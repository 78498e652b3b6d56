// An EPUB as it arrives: ZIP bytes opened by the reader's ZIP backend (its feature module, loaded
// as the reader loads it) and read into chapters.
#include "digital/digital_epub_package.h"
#include "feature_modules.h"

#include "fuzz_support.h"

using namespace opac;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::application();
    engine::setFeatureModuleFolder(QStringLiteral(OPAC_FUZZ_DATA_DIR));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::unique_ptr<EpubArchiveBackend> archive = makeEpubArchiveBackend();
    qint64 total = 0;
    try {
        const QList<EpubChapter> chapters = readEpubArchive(fuzz::bytes(data, size), *archive);
        for (const EpubChapter& chapter : chapters)
            total += chapter.html.size();
        // Each chapter is an entry inflated within the caps.
        OPAC_FUZZ_CHECK(total <= kEpubMaxBookBytes);
    } catch (const DigitalReaderException& e) {
        OPAC_FUZZ_CHECK(e.messageKey == u"epubIncomplete" || e.messageKey == u"epubInvalidPath");
    } catch (const std::runtime_error&) {
    }
    return 0;
}
