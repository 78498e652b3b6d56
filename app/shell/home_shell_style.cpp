/*
 * Turns the library's settings and the window's size into values the shell can show: a colour text
 * into a colour, feature flags into the header's destinations, a window width into menu widths. No
 * result is remembered, so a caller has to ask again when its input changes.
 */
#include "shell/home_shell_style.h"

#include "core/opac_display.h"

#include <QRegularExpression>
#include <QWidget>

#include <algorithm>

namespace opac::shellstyle {

QColor brandColor(const Json& value, QColor fallback) {
    QString text = jsonText(value);
    const int hash = text.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        text.remove(hash, 1);
    // Exactly six hex digits must be left: "#0F766E" and "0F766E" pass, while "#FFF" gives the
    // fallback.
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{6}$"));
    if (!hex.match(text).hasMatch())
        return fallback;
    return QColor::fromRgb(0xFF000000u | text.toUInt(nullptr, 16));
}

bool memberServicesEnabled(const Json& features) {
    for (const char* flag : {"memberServices", "events", "roomBooking", "askLibrarian",
                             "acquisitionSuggestions", "familyAccounts"}) {
        if (opacFeatureEnabled(features, flag))
            return true;
    }
    return false;
}

// The order of the list is the order on screen; the index only identifies the destination.
QList<NavigationItem> headerNavigationItems(const Json& features) {
    QList<NavigationItem> items{{0, "home", kHome},
                                {1, "search", kSearch},
                                {2, "account", kPerson},
                                {5, "library", kLibraryBuilding}};
    if (memberServicesEnabled(features))
        items.append({9, "services", kSparkle});
    if (opacFeatureEnabled(features, "digitalLibrary", false))
        items.append({3, "myDigitalBooks", kDevices});
    items.append({14, "readingRoom", kSeat});
    if (opacFeatureEnabled(features, "digitalCard", true))
        items.append({4, "card", kCreditCard});
    items.append({12, "more", kMoreHorizontal});
    return items;
}

double notificationMenuWidth(double windowWidth) {
    // A window 300 wide gives 284 and one 1000 wide gives 360; below 16 the result stays 0 rather
    // than turning negative.
    return std::clamp(windowWidth - 16, 0.0, 360.0);
}
double notificationRowWidth(double windowWidth) {
    return std::clamp(windowWidth - 48, 0.0, 320.0);
}

} // namespace opac::shellstyle
