#pragma once

#include "core/opac_json.h"
#include "widgets/opac_page_style.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// Brand colours and the destination lists shared by the shell's header, bottom bar, More page,
// About page and contact page.
namespace opac::shellstyle {

// The shared page style, under the shell's own name.
using namespace opac::pagestyle;

// A colour "#RRGGBB" (the first "#" may stand anywhere), else `fallback`.
QColor brandColor(const Json& value, QColor fallback);
inline constexpr QRgb kPrimaryFallback = 0xFF0F766E;
inline constexpr QRgb kAccentFallback = 0xFF14B8A6;

// One entry of the wide header's destination row.
struct NavigationItem {
    int index;
    const char* labelKey;
    OpacGlyph icon;
};
QList<NavigationItem> headerNavigationItems(const Json& features);
bool memberServicesEnabled(const Json& features);

// Widths of the header's notifications menu for a window width.
double notificationMenuWidth(double windowWidth);
double notificationRowWidth(double windowWidth);

} // namespace opac::shellstyle
