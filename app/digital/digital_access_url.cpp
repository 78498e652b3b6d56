/*
 * Builds the content URL of a grant, trying `accessPath` on the configured base first and the
 * grant's own `accessUrl` when the path or the base does not qualify.
 */
#include "digital/digital_access_url.h"

#include "core/opac_platform.h"

#include <QRegularExpression>

namespace opac {

namespace {
bool isWebWithHost(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}
} // namespace

std::optional<QUrl> opacDigitalAccessUri(const Json& grant) {
    const QString path = jsonText(grant, "accessPath").trimmed();
    static const QRegularExpression accessPath(QStringLiteral("^/digital/access/[A-Za-z0-9]{64}$"));
    if (accessPath.match(path).hasMatch()) {
        QUrl base(OpacPlatform::config().apiBaseUrl + QStringLiteral("/v1/opac"), QUrl::StrictMode);
        if (isWebWithHost(base)) {
            QString basePath = base.path();
            while (basePath.endsWith(QLatin1Char('/')))
                basePath.chop(1);
            // `setPath` replaces the whole path, so the base part goes back in front: "/v1/opac"
            // gives "/v1/opac/digital/access/...".
            base.setPath(basePath + path);
            return base;
        }
    }
    // Strict mode makes malformed text an invalid URL instead of repairing it.
    const QUrl url(jsonText(grant, "accessUrl").trimmed(), QUrl::StrictMode);
    if (isWebWithHost(url))
        return url;
    return std::nullopt;
}

} // namespace opac
