#pragma once

#include "core/opac_api.h"
#include "widgets/opac_stand_in_page.h"

#include <QString>

#include <functional>

namespace opac {

// The libraries directory; a library card's browse action calls `onBrowseBranch` with its id.
// For now a stand-in with the page's title; its fields are kept as given.
class LibraryPage : public OpacStandInPage {
    Q_OBJECT
public:
    LibraryPage(OpacApi* api, std::function<void()> onBack,
                std::function<void(const QString& libraryId)> onBrowseBranch, QWidget* parent = nullptr);

    const OpacApi* api;
    const std::function<void()> onBack;
    const std::function<void(const QString& libraryId)> onBrowseBranch;
};

} // namespace opac
