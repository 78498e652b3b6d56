#pragma once

#include "account/account_page.h"
#include "core/opac_platform.h"
#include "opac_build_settings.h"
#include "shell/home_shell.h"
#include "widgets/opac_image_loader.h"
#include "widgets/opac_page_context.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

// A member's round through the shell, shared by the memory benchmark and the shell's tests: home, a
// search, a title (opened as a route and closed again), the account, its current loans, the
// notifications, the digital shelf and the library.
namespace opac::test {

// True when no request of either network manager runs, no picture is on its way and nothing waits to
// be deleted, on three turns of the event loop in a row; false after `limitMs`.
inline bool settleNetwork(int limitMs = 30000) {
    auto running = [](QNetworkAccessManager& manager) {
        for (QNetworkReply* reply : manager.findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly)) {
            if (reply->isRunning())
                return true;
        }
        return false;
    };
    QElapsedTimer clock;
    clock.start();
    int quiet = 0;
    while (quiet < 3) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const bool busy =
            running(opacApiNetwork()) || running(opacPlainNetwork()) || OpacImageLoader::instance().busy();
        quiet = busy ? 0 : quiet + 1;
        if (clock.elapsed() > limitMs)
            return false;
    }
    return true;
}

// One round; false when a page did not settle or a step found nothing to act on.
inline bool shellRound(HomeShell& shell, const QString& catalogId = QStringLiteral("1002")) {
    const QString web = QString::fromUtf8(build::kWebBaseUrl);
    auto go = [&shell](int index) {
        shell._selectDestination(index);
        return settleNetwork();
    };
    if (!go(destination::kHome))
        return false;
    shell._openLink(QUrl(web + QStringLiteral("/search?q=river")));
    if (shell.index() != destination::kSearch || !settleNetwork())
        return false;
    shell._openLink(QUrl(web + QStringLiteral("/catalog/") + catalogId));
    QWidget* title = shell.routes()->topRoute();
    if (!title || !settleNetwork())
        return false;
    shell.routes()->close(title);
    if (!settleNetwork() || !go(destination::kAccount))
        return false;
    auto* account = qobject_cast<AccountPage*>(shell.currentPage());
    if (!account)
        return false;
    account->openList(QStringLiteral("loans"), QStringLiteral("Current loans"));
    if (!settleNetwork())
        return false;
    return go(destination::kNotifications) && go(destination::kDigitalLibrary) && go(destination::kLibrary);
}

} // namespace opac::test
