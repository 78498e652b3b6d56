// The release service's answer, read as the release check reads it: JSON object, then OpacRelease.
#include "core/opac_api.h"
#include "update/opac_update.h"

#include "fuzz_support.h"

using namespace opac;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Json answer;
    try {
        answer = opacParseJson(fuzz::text(data, size));
    } catch (const std::exception&) {
        return 0; // the check reports it as no JSON object
    }
    if (!answer.is_object())
        return 0;
    const QString installed = QStringLiteral("1.4.0+5");
    for (const std::optional<qint64> build : {std::optional<qint64>(5), std::optional<qint64>()}) {
        try {
            const OpacRelease release = OpacRelease::fromJson(answer, build, installed);
            OPAC_FUZZ_CHECK(!release.updateAvailable || jsonFlag(answer, "update_available"));
            OPAC_FUZZ_CHECK(release.pendingReleases.size() <=
                            qsizetype(jsonList(answer, "pending_releases").size()));
            OPAC_FUZZ_CHECK(!release.checkedAt || release.checkedAt->isValid());
            // The version becomes part of the installer's file name.
            const QString part = OpacUpdateService::fileNamePart(release.latestVersion.value_or(QString()));
            for (const QChar c : part)
                OPAC_FUZZ_CHECK(c.unicode() >= 0x20 && c.unicode() != 0x7f && c != u'/' && c != u'\\' &&
                                c != u':');
            (void)OpacRelease::_normalizedVersion(release.latestVersion.value_or(QString()));
        } catch (const OpacFormatException&) {
        }
    }
    return 0;
}
