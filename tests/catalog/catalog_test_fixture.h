/*
 * Gives catalogue tests a sandbox backend with a member's token, and a window to put pages in.
 * start() comes first: it installs the fake platform, starts the sandbox, points the program's
 * configuration at it, and keeps the token and a copy of the saved searches. reset() then uses
 * those two to bring preferences, sign-in and sandbox back to a known point between tests.
 */
#pragma once

#include "core/opac_platform.h"
#include "fake_plugins.h"
#include "opac_test_util.h"
#include "sandbox.h"
#include "test_support.h"
#include "widgets/opac_page_context.h"

#include <QSettings>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

// A signed-in member (m-417) against the sandbox, and a window to show pages in.
namespace opac::test {

struct CatalogFixture {
    std::unique_ptr<FakePlatform> platform;
    std::unique_ptr<sandbox::Sandbox> box;
    std::string token;
    sandbox::Json savedSearches;

    void start() {
        isolateTestEnvironment();
        platform = std::make_unique<FakePlatform>();
        // The registrar is handed over by address, so platform has to stay alive for as long as it
        // is registered.
        OpacPlatform::setRegistrar(&platform->registrar);
        box = std::make_unique<sandbox::Sandbox>();
        if (!box->start())
            qFatal("sandbox did not start");
        OpacPlatform::setConfig({QString::fromStdString(box->baseUrl()), QString(), QStringLiteral("opac")});
        token = box->issueToken("m-417");
        savedSearches = box->data("saved_searches");
    }

    // Of the sandbox's data only the saved searches are put back; a test that changes anything
    // else must restore it itself. With signedIn false the secure storage is left empty.
    void reset(bool signedIn = true) {
        opacPreferences().clear();
        opacPreferences().setValue(QStringLiteral("opac_tenant"), QStringLiteral("t1"));
        platform->secureStorage.values.clear();
        if (signedIn)
            platform->secureStorage.values.insert(QStringLiteral("opac_token"),
                                                  QString::fromStdString(token));
        box->clearFailures();
        box->clearRequests();
        box->setData("saved_searches", savedSearches);
        clearLog();
    }

    // Here path is the part after /v1/opac and must match exactly, so "/home" finds requests for
    // "/v1/opac/home".
    std::vector<sandbox::RecordedRequest> requests(const std::string& method, const std::string& path) const {
        std::vector<sandbox::RecordedRequest> out;
        for (const auto& r : box->requests())
            if (r.method == method && r.path == "/v1/opac" + path)
                out.push_back(r);
        return out;
    }
};

// A window in English (or `language`) that holds one page at a time, with a route layer.
struct PageWindow {
    QWidget window;
    OpacRouteHost* routes;
    explicit PageWindow(const QString& language = QStringLiteral("en"), QSize size = {1200, 900}) {
        opacSetLanguageOn(&window, language);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        routes = new OpacRouteHost(&window);
        layout->addWidget(routes);
        window.resize(size);
    }
    // Returns the same page with its own type, after the window is shown and settled, so a test
    // can create and show it in one expression.
    template <typename Page> Page* show(Page* page) {
        routes->setBase(page);
        window.show();
        settle();
        return page;
    }
};

} // namespace opac::test
