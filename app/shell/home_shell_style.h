#pragma once

#include "core/opac_json.h"
#include "shell/opac_icons.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// Glyphs, brand colours and the destination lists shared by the shell's header, bottom bar, More
// page, About page and contact page.
namespace opac::shellstyle {

inline constexpr OpacGlyph kHome = OpacGlyph(0xe88a);
inline constexpr OpacGlyph kSearch = OpacGlyph(0xe8b6);
inline constexpr OpacGlyph kPerson = OpacGlyph(0xe7ff);
inline constexpr OpacGlyph kLibraryBuilding = OpacGlyph(0xe84f);
inline constexpr OpacGlyph kSparkle = OpacGlyph(0xe65f);
inline constexpr OpacGlyph kDevices = OpacGlyph(0xe1b1);
inline constexpr OpacGlyph kSeat = OpacGlyph(0xe903);
inline constexpr OpacGlyph kCreditCard = OpacGlyph(0xe870);
inline constexpr OpacGlyph kMoreHorizontal = OpacGlyph(0xe5d3);
inline constexpr OpacGlyph kMoreVertical = OpacGlyph(0xe5d4);
inline constexpr OpacGlyph kBell = OpacGlyph(0xe7f5);
inline constexpr OpacGlyph kBookmarks = OpacGlyph(0xe98b);
inline constexpr OpacGlyph kSearchList = OpacGlyph(0xf02f);
inline constexpr OpacGlyph kSupportAgent = OpacGlyph(0xf0e2);
inline constexpr OpacGlyph kContactSupport = OpacGlyph(0xe94c);
inline constexpr OpacGlyph kInfo = OpacGlyph(0xe88f);
inline constexpr OpacGlyph kSystemUpdate = OpacGlyph(0xe62a);
inline constexpr OpacGlyph kLocation = OpacGlyph(0xe0c8);
inline constexpr OpacGlyph kEmail = OpacGlyph(0xe0be);
inline constexpr OpacGlyph kPhone = OpacGlyph(0xe0cd);
inline constexpr OpacGlyph kGlobe = OpacGlyph(0xe80b);
inline constexpr OpacGlyph kShare = OpacGlyph(0xe80d);
inline constexpr OpacGlyph kOpenInNew = OpacGlyph(0xe89e);
inline constexpr OpacGlyph kClock = OpacGlyph(0xe8b5);
inline constexpr OpacGlyph kFolderOpen = OpacGlyph(0xe2c8);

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

// Only http and https addresses with a host are loaded or opened.
bool isWebUrl(const QUrl& url);

QString cssColor(QColor color);
// The muted text colour of a widget's palette.
QColor mutedText(const QWidget* widget);

} // namespace opac::shellstyle

class QToolButton;
namespace opac::shellstyle {
// A back button: the outlined navigation style and an arrow that points to the start edge, also
// after the layout direction changes.
void setupBackButton(QToolButton* button);
// A back button of a page's heading row with its key and tooltip; a press runs `onBack` when given.
QToolButton* backButton(QWidget* parent, const QString& key, const QString& tooltip,
                        std::function<void()> onBack);
// The same with the toolkit's own localised "Back" tooltip.
QToolButton* backButton(QWidget* parent, const QString& key, std::function<void()> onBack);
// Makes `page` one vertically scrolling area on the shell's background and returns the widget that
// holds its content (the caller gives it a layout).
QWidget* scrollingPageContent(QWidget* page);
} // namespace opac::shellstyle
