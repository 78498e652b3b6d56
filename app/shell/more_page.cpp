/*
 * Lays out a scrolling menu: a heading with a back button, then one card holding titled grids of
 * tiles and a sign-out row. The constructor reads the language and the features from the shell
 * once, so a change in either needs a new page; afterwards only the theme-dependent styles and the
 * visibility of the sign-out row are brought up to date. Clicks go straight to the shell through a
 * plain pointer captured in each handler, so the shell has to outlive the page.
 */
#include "shell/more_page.h"

#include "core/opac_display.h"
#include "core/opac_strings.h"
#include "shell/home_shell.h"
#include "shell/home_shell_style.h"
#include "widgets/opac_accessible.h"
#include "widgets/opac_navigation_style.h"
#include "widgets/opac_style.h"
#include "widgets/opac_theme.h"
#include "widgets/opac_tile_grid.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace opac {

namespace {

struct Tile {
    // Serves twice: to look up the label and as the end of the button's object name.
    const char* key;
    OpacGlyph glyph;
    int destination;
    // Settled when the table is built; a tile with false here gets no button at all.
    bool shown;
};

// A tile: a tinted icon box, then the text on at most two lines.
class MoreTile : public QAbstractButton {
public:
    MoreTile(const QString& label, OpacGlyph glyph, QWidget* parent)
        : QAbstractButton(parent), _glyph(glyph) {
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor primary = opacPrimary(this);
        const QColor text = palette().color(QPalette::WindowText);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor border = text;
        const bool focused = opacDrawsOwnFocus(this);
        border.setAlphaF(focused ? 0.35 : 0.12);
        painter.setPen(QPen(focused ? primary : border, 1));
        painter.setBrush(underMouse() ? opacWithAlpha(primary, 0.05) : QColor(Qt::transparent));
        painter.drawRoundedRect(box, 14, 14);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Right-to-left layouts mirror the tile: in one 200 wide the icon box starts at 148
        // instead of 14.
        const int iconX = rtl ? width() - 14 - 38 : 14;
        const QRectF icon(iconX, (height() - 38) / 2.0, 38, 38);
        painter.setPen(Qt::NoPen);
        painter.setBrush(opacWithAlpha(primary, 0.10));
        painter.drawRoundedRect(icon, 10, 10);
        opacDrawGlyph(painter, icon, _glyph, primary, 20);
        QFont font = this->font();
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.setPen(text);
        // Padding, icon box and gap add up to 64. With 10 kept free at the far edge, a tile 200
        // wide leaves 126 for the text. These numbers have to change together with those of the
        // icon box above.
        const int textStart = 14 + 38 + 12;
        QRect area(rtl ? 10 : textStart, 6, width() - textStart - 10, height() - 12);
        const QFontMetrics metrics(font);
        // Two lines at most, the second cut with an ellipsis.
        QString first = this->text();
        QString second;
        // A label that fits stays whole on one line. Otherwise words are added to the first line
        // while they fit, and the rest goes to the second: if "Digital library" fits but "Digital
        // library card" does not, the lines are "Digital library" and "card".
        if (metrics.horizontalAdvance(first) > area.width()) {
            const QStringList words = first.split(QLatin1Char(' '));
            first.clear();
            int i = 0;
            for (; i < words.size(); ++i) {
                const QString next = first.isEmpty() ? words[i] : first + QLatin1Char(' ') + words[i];
                // The check for an empty line lets a first word through even when it is wider than
                // the tile. Without it, such a word would stop the loop at once and leave the
                // first line blank; the elision below shortens it instead.
                if (metrics.horizontalAdvance(next) > area.width() && !first.isEmpty())
                    break;
                first = next;
            }
            // Starts at the word that did not fit. When the loop used up every word, as with a
            // single long one, this is empty and only one line is drawn.
            second = metrics.elidedText(QStringList(words.mid(i)).join(QLatin1Char(' ')), Qt::ElideRight,
                                        area.width());
            first = metrics.elidedText(first, Qt::ElideRight, area.width());
        }
        const Qt::Alignment align = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
        painter.drawText(area, align, second.isEmpty() ? first : first + QLatin1Char('\n') + second);
    }

private:
    OpacGlyph _glyph;
};

} // namespace

MorePage::MorePage(HomeShell* shell, QWidget* parent) : QWidget(parent), _shell(shell) {
    setObjectName(QStringLiteral("more-page"));
    const QString language = shell->languageCode();
    // Captures by reference, so it may be used only while the constructor runs. The handlers
    // below, which are called later, capture the shell pointer and the destination by value.
    auto text = [&](const char* key) { return OpacStrings::get(language, QString::fromLatin1(key)); };
    const HomeShellState& state = shell->state();
    const Json& features = state.features;

    QWidget* holder = shellstyle::scrollingPageContent(this);
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(16, 20, 16, 24);
    auto* content = new QWidget(holder);
    // Up to 1120 the content takes the width there is; beyond that the stretches on both sides
    // share what is left over, which keeps it centred.
    content->setMaximumWidth(1120);
    centre->addStretch(0);
    centre->addWidget(content, 1);
    centre->addStretch(0);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(12);
    heading->addWidget(shellstyle::backButton(content, QStringLiteral("more-page-back"),
                                              [shell] { shell->_navigateBack(); }));
    auto* title = new QLabel(text("more"), content);
    QFont titleFont = title->font();
    titleFont.setPixelSize(28);
    titleFont.setWeight(QFont::ExtraBold);
    title->setFont(titleFont);
    heading->addWidget(title, 1);
    column->addLayout(heading);

    auto* card = new QFrame(content);
    card->setObjectName(QStringLiteral("more-menu-surface"));
    card->setProperty("opacCard", true);
    auto* sections = new QVBoxLayout(card);
    sections->setContentsMargins(20, 20, 20, 20);
    sections->setSpacing(20);

    // Sections and tiles appear in the order written here. The flag at the end of each tile
    // decides whether this library and its features offer that destination.
    const QList<std::pair<const char*, QList<Tile>>> groups{
        {"morePersonalLibrary",
         {{"myDigitalBooks", OpacGlyph::MenuBook, destination::kDigitalLibrary,
           opacFeatureEnabled(features, "digitalLibrary", false)},
          {"card", shellstyle::kCreditCard, destination::kCard,
           opacFeatureEnabled(features, "digitalCard", true)},
          {"notifications", shellstyle::kBell, destination::kNotifications, true},
          {"shelves", shellstyle::kBookmarks, destination::kReadingLists, true},
          {"savedSearches", shellstyle::kSearchList, destination::kSavedSearches,
           opacFeatureEnabled(features, "savedSearches", true)}}},
        {"moreLibraryServices",
         {{"library", shellstyle::kLibraryBuilding, destination::kLibrary, true},
          {"services", shellstyle::kSupportAgent, destination::kMemberServices,
           shell->_memberServicesEnabled()},
          {"readingRoom", shellstyle::kSeat, destination::kReadingRoom, true}}},
        {"moreSystemSupport",
         {{"contact", shellstyle::kContactSupport, destination::kContact, shell->_hasBrandContact()},
          {"aboutDiagnostics", shellstyle::kInfo, destination::kAbout, true},
          {"softwareUpdate", shellstyle::kSystemUpdate, destination::kSoftwareUpdate, true}}}};
    for (const auto& [sectionKey, tiles] : groups) {
        auto* grid = new OpacTileGrid(card);
        grid->setSpacing(12, 12);
        grid->setColumns([](int width) {
            return width >= 960 ? 4 : width >= 640 ? 3 : width >= 380 ? 2 : 1;
        });
        // The proportion follows the width of the grid, not that of the tile: a tile 225 wide is
        // 75 high in a grid of 640 or more, and 100 high in a narrower one.
        grid->setTileHeight(
            [](int tileWidth, int gridWidth) { return int(tileWidth / (gridWidth >= 640 ? 3.0 : 2.25)); });
        int count = 0;
        for (const Tile& tile : tiles) {
            if (!tile.shown)
                continue;
            auto* button = new MoreTile(text(tile.key), tile.glyph, grid);
            button->setObjectName(QStringLiteral("more-tile-") + QString::fromLatin1(tile.key));
            const int to = tile.destination;
            connect(button, &QAbstractButton::clicked, this, [shell, to] { shell->_selectDestination(to); });
            grid->addTile(button);
            ++count;
        }
        if (count == 0) {
            // The grid is in no layout yet, so it can be deleted directly; left alive, it would
            // remain an unused child of the card. With the table above each section has a tile
            // that is always shown, so this matters once such a tile is removed or made
            // conditional.
            delete grid;
            continue;
        }
        auto* sectionTitle = new QLabel(text(sectionKey), card);
        sectionTitle->setObjectName(QStringLiteral("more-section-") + QString::fromLatin1(sectionKey));
        // Made after its tiles (an empty section is dropped), but read before them.
        sectionTitle->stackUnder(grid);
        QFont font = sectionTitle->font();
        font.setPixelSize(13);
        font.setWeight(QFont::ExtraBold);
        sectionTitle->setFont(font);
        // Handed over as a function rather than a finished text, so the muted colour can be worked
        // out again when the theme changes.
        opacFollowThemeStyle(sectionTitle, [this] {
            return QStringLiteral("color: %1;").arg(shellstyle::cssColor(shellstyle::mutedText(this)));
        });
        auto* section = new QVBoxLayout;
        section->setSpacing(10);
        section->addWidget(sectionTitle);
        section->addWidget(grid);
        sections->addLayout(section);
    }

    // Narrow windows sign out here; wide ones through the profile menu.
    _signOut = new QWidget(card);
    auto* signOutColumn = new QVBoxLayout(_signOut);
    signOutColumn->setContentsMargins(0, 0, 0, 0);
    auto* line = new QFrame(_signOut);
    line->setFrameShape(QFrame::HLine);
    opacFollowThemeStyle(line, [this] {
        return QStringLiteral("color: %1;").arg(shellstyle::cssColor(shellstyle::mutedText(this)));
    });
    signOutColumn->addWidget(line);
    auto* signOutRow = new QHBoxLayout;
    signOutRow->addStretch(1);
    auto* signOut = new QPushButton(text("signOut"), _signOut);
    opacSetThemedDirectionalIcon(
        signOut, OpacGlyph::Logout, [this] { return opacErrorColor(this); }, 18);
    signOut->setObjectName(QStringLiteral("more-menu-sign-out"));
    signOut->setCursor(Qt::PointingHandCursor);
    opacFollowThemeStyle(signOut, [this] {
        const QColor error = opacErrorColor(this);
        // The first colour fills both places of %1, which keeps the text and the border alike; the
        // second is the same colour at 0.08 opacity, for hovering.
        return QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 11px;"
                              " min-height: 42px; padding: 0 16px; background: transparent; }"
                              "QPushButton:hover { background: %2; }")
            .arg(error.name(), shellstyle::cssColor(opacWithAlpha(error, 0.08)));
    });
    connect(signOut, &QPushButton::clicked, this, [shell] { shell->signOut(); });
    signOutRow->addWidget(signOut);
    signOutColumn->addLayout(signOutRow);
    sections->addWidget(_signOut);

    column->addWidget(card);
    column->addStretch(1);
    // Sets the right state before the page is first shown. It has to come after _signOut is made,
    // because applyWidth() uses that pointer unchecked.
    applyWidth();
}

void MorePage::applyWidth() {
    // The shell's width class decides, not the page's own width, so the button here follows the
    // shell's idea of a wide window.
    _signOut->setVisible(_shell->widthClass() != HomeShellWidth::Wide);
}

void MorePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The page takes its own resize as the cue to ask the shell again; a width class that changed
    // without resizing the page would not be noticed here.
    applyWidth();
}

} // namespace opac
