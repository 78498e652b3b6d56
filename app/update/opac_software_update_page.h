#pragma once

#include "widgets/opac_stand_in_page.h"

#include <QString>

#include <functional>

namespace opac {

// The software update page.
// For now a stand-in with the page's title; its fields are kept as given.
class OpacSoftwareUpdatePage : public OpacStandInPage {
    Q_OBJECT
public:
    OpacSoftwareUpdatePage(std::function<void()> onBack, QWidget* parent = nullptr);

    const std::function<void()> onBack;
};

// Offers a new version in the window's banner area when one is to be offered. Runs without
// being awaited and swallows every failure. For now it offers nothing.
void showOpacUpdateNotice(QWidget* context);

} // namespace opac
