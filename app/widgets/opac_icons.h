#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include <functional>

class QAbstractButton;
class QLabel;
class QPainter;
class QRectF;
class QWidget;

namespace opac {

// Glyphs of the Material icon font used by the shell's components.
enum class OpacGlyph : char16_t {
    ExpandMore = 0xe5cf,
    Check = 0xe5ca,
    Language = 0xe894,
    LightMode = 0xe518,
    DarkMode = 0xe51c,
    PersonAdd = 0xe7fe,
    PersonOutline = 0xe7ff,
    ErrorOutline = 0xe001,
    CheckCircleOutline = 0xe92d,
    Close = 0xe5cd,
    ChevronLeft = 0xe5cb,
    ChevronRight = 0xe5cc,
    DeleteOutline = 0xe92e,
    Logout = 0xe9ba,
    AutoAwesome = 0xe65f,
    ArrowBack = 0xe5c4,
    Autorenew = 0xe863,
    MenuBook = 0xea19,
    SystemUpdate = 0xe62a,
    Refresh = 0xe5d5,
    Schedule = 0xe8b5,
};

// Draws `glyph` centred in `rect` at `size` logical pixels.
void opacDrawGlyph(QPainter& painter, const QRectF& rect, OpacGlyph glyph, QColor color, qreal size);
QPixmap opacGlyphPixmap(OpacGlyph glyph, QColor color, int size, qreal devicePixelRatio = 1.0);
QIcon opacGlyphIcon(OpacGlyph glyph, QColor color, int size);

// The room between a button's icon and its text.
inline constexpr int kOpacIconTextGap = 8;

// The bound of the shared picture cache (QPixmapCache) in KiB: the glyphs, icons, rounded corners,
// cards and spinner frames kept here, and what the style and icons keep there under their own keys.
// Pictures that look alike share one entry, so a few dozen pages' worth fit many times over.
inline constexpr int kOpacSharedPictureCacheKb = 10 * 1024;
// Sets that bound; the root does it once, before the first page is drawn.
void opacBoundSharedPictureCache();

// The glyph as a button's icon or a label's picture in a colour of the theme (`color` is asked
// again after every switch of the theme). A button that shows its text beside the icon (a push
// button with text, a tool button in ToolButtonTextBesideIcon) gets the icon at `size` with
// kOpacIconTextGap before the text, in either reading direction.
void opacSetThemedIcon(QAbstractButton* button, OpacGlyph glyph, std::function<QColor()> color, int size);
void opacSetThemedPixmap(QLabel* label, OpacGlyph glyph, std::function<QColor()> color, int size);

// Glyphs that point along the reading direction (back, forward, open, next, previous) are drawn
// mirrored on a right-to-left page, as the back arrow is: the reading direction of a widget is that
// of the widget it stands in (a button may turn its own to put its icon after its text).
Qt::LayoutDirection opacReadingDirection(const QWidget* widget);
QPixmap opacDirectionalGlyphPixmap(OpacGlyph glyph, QColor color, int size, qreal devicePixelRatio,
                                   Qt::LayoutDirection direction);
// Runs `apply` now, after every switch of the theme and whenever the reading direction of `widget`
// changes, for as long as `widget` lives.
void opacFollowThemeAndDirection(QWidget* widget, std::function<void()> apply);
// As opacSetThemedIcon and opacSetThemedPixmap, for a directional glyph: drawn again, mirrored or
// not, when the reading direction changes.
void opacSetThemedDirectionalIcon(QAbstractButton* button, OpacGlyph glyph, std::function<QColor()> color,
                                  int size);
void opacSetThemedDirectionalPixmap(QLabel* label, OpacGlyph glyph, std::function<QColor()> color, int size);

} // namespace opac
