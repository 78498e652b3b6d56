#pragma once

#include "widgets/opac_icons.h"

#include <QColor>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// Glyphs, colour helpers, the back button and the scrolling page scaffold shared by the pages of
// every destination.
class QScrollBar;

namespace opac::pagestyle {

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

// Only http and https addresses with a host are loaded or opened.
bool isWebUrl(const QUrl& url);

QString cssColor(QColor color);
// A tooltip that shows `text` as it is: a tooltip that looks like markup is rendered as rich text
// (an <img> in a name would load a file), so outside text is escaped, and cut at a length a
// tooltip can show.
QString plainToolTip(const QString& text);
// The muted text colour of the theme a widget shows (its text colour at 62 %).
QColor mutedText(const QWidget* widget);

} // namespace opac::pagestyle

class QLabel;
class QToolButton;
namespace opac::pagestyle {
// A back button: the outlined navigation style and an arrow that points to the start edge, also
// after the layout direction changes.
void setupBackButton(QToolButton* button);
// A back button of a page's heading row with its key and tooltip; a press runs `onBack` when given.
QToolButton* backButton(QWidget* parent, const QString& key, const QString& tooltip,
                        std::function<void()> onBack);
// The same with the toolkit's own localised "Back" tooltip.
QToolButton* backButton(QWidget* parent, const QString& key, std::function<void()> onBack);
// A borderless icon button with its key, a hand cursor and `tip` as tooltip and accessible name; its
// glyph is drawn in `color` (the surface's text colour when none is given), again after a theme switch.
QToolButton* iconButton(QWidget* parent, const QString& key, OpacGlyph glyph, const QString& tip,
                        int iconSize = 22, std::function<QColor()> color = {});
// Puts a plain-text label's text at the start edge of its layout (the right one in right-to-left
// layouts) whatever the direction of the text itself ("Vellora OPAC", an e-mail or a path in an
// Arabic layout), now and after every change of the layout direction.
void alignToLayoutStart(QLabel* label);
// From now on, every label and single-line field of the application whose horizontal alignment is
// the default leading one is aligned as alignToLayoutStart does when it is first polished (a field
// then keeps its caret at the start edge while empty too). Labels and fields given a centred,
// trailing, justified or absolute alignment keep theirs. Idempotent.
void alignLeadingLabelsToLayoutStart();
// Makes `page` one vertically scrolling area on the shell's background and returns the widget that
// holds its content (the caller gives it a layout).
QWidget* scrollingPageContent(QWidget* page);
// Puts the scroll bar of a page made afresh back at `place` once the page is tall enough again,
// unless the member scrolls first.
void followScrollPlace(QScrollBar* bar, int place);
// `page`, made in place of `old` (a live switch), is scrolled to where the member had scrolled
// `old`: its scrolling area does so as soon as the page has made it, now or once it has loaded.
void keepScrollPlace(const QWidget* old, QWidget* page);
// The width such a page gives its content without a horizontal scroll bar: the page's width less
// that of the vertical bar, which appears once the content is taller than the page.
int scrollingContentWidth(const QWidget* page);
} // namespace opac::pagestyle
