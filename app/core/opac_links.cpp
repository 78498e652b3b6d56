/*
 * Turns a scheme and a value into a link and hands finished links to the launcher plugin held by
 * OpacPlatform.
 */
#include "core/opac_links.h"

#include "core/opac_platform.h"
#include "plugin_registrar.h"
#include "plugins.h"

namespace opac {

QUrl opacSchemeLink(const QString& scheme, const QString& value) {
    const QString path = value.trimmed();
    if (path.isEmpty())
        return {};
    QUrl url;
    url.setScheme(scheme);
    url.setPath(path, QUrl::DecodedMode);
    return url;
}

void opacLaunchUrl(const QUrl& url) {
    if (url.isEmpty())
        return;
    auto* registrar = OpacPlatform::registrar();
    if (!registrar || !registrar->urlLauncher())
        return;
    engine::UrlLauncherPlugin* launcher = registrar->urlLauncher();
    // Launcher and URL are parameters, not captures: the coroutine keeps its parameters, while
    // captures would die with the temporary lambda.
    opacLaunch([](engine::UrlLauncherPlugin* launcher,
                  QUrl url) -> QCoro::Task<> { co_await launcher->launch(url); }(launcher, url),
               QStringLiteral("Platform"));
}

} // namespace opac
