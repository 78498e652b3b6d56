/*
 * Lays out the shelf's top card in a grid and moves one widget, the reading lists button, when the
 * card's width crosses the threshold. The constructor creates every widget and puts the first
 * three in row 0; arrange() gives the button its cell, first from the constructor and then from
 * each resize. _narrow records the arrangement in force, so arrange() acts only on a change.
 */
#include "digital/digital_shelf_header.h"

#include "core/opac_strings.h"
#include "widgets/opac_confirmation_dialog.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_theme.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace opac {

namespace {
constexpr OpacGlyph kStories = OpacGlyph(0xe666);
} // namespace

DigitalShelfHeader::DigitalShelfHeader(const QString& languageCode, std::function<void()> onBack,
                                       std::function<void()> onOpenReadingLists, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("digital-shelf-header"));
    setProperty("opacCard", true);
    // Holds the language code by reference, so it is for use inside the constructor only and must
    // not be kept in a connection.
    const auto text = [&languageCode](const char* key) {
        return OpacStrings::get(languageCode, QString::fromLatin1(key));
    };
    _grid = new QGridLayout(this);
    _grid->setContentsMargins(18, 18, 18, 18);
    _grid->setHorizontalSpacing(14);
    _grid->setVerticalSpacing(14);

    _back = pagestyle::backButton(this, QStringLiteral("digital-back"), std::move(onBack));

    auto* tile = new QLabel(this);
    tile->setObjectName(QStringLiteral("digital-header-tile"));
    tile->setFixedSize(48, 48);
    tile->setAlignment(Qt::AlignCenter);
    opacSetThemedPixmap(
        tile, kStories, [tile] { return opacSchemeOf(tile).primary; }, 26);
    opacFollowThemeStyle(tile, [tile] {
        const OpacColorScheme scheme = opacSchemeOf(tile);
        return QStringLiteral("QLabel { background: %1; border-radius: 12px; }")
            .arg(pagestyle::cssColor(opacWithAlpha(scheme.primary, scheme.dark ? 0.22 : 0.12)));
    });
    _tile = tile;

    _titles = new QWidget(this);
    auto* titles = new QVBoxLayout(_titles);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(4);
    auto* title = new QLabel(text("myDigitalBooks"), _titles);
    title->setObjectName(QStringLiteral("digital-title"));
    // Plain text keeps QLabel from guessing that a text with tags in it is rich text.
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    auto* intro = new QLabel(text("digitalIntro"), _titles);
    intro->setObjectName(QStringLiteral("digital-intro"));
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
    opacFollowTheme(intro, [intro] {
        // A copy of the palette is changed and set back, so the label's other colours stay as they
        // were.
        QPalette palette = intro->palette();
        palette.setColor(QPalette::WindowText, pagestyle::mutedText(intro));
        intro->setPalette(palette);
    });
    titles->addWidget(title);
    titles->addWidget(intro);

    _readingLists = new QPushButton(text("manageReadingLists"), this);
    _readingLists->setObjectName(QStringLiteral("digital-manage-reading-lists"));
    _readingLists->setCursor(Qt::PointingHandCursor);
    _readingLists->setMinimumHeight(40);
    opacFollowThemeStyle(_readingLists, [this] { return opacFilledButtonStyle(this); });
    // The callback is moved into the connection and lives as long as it does. An empty
    // std::function would throw when called, hence the test.
    connect(_readingLists, &QPushButton::clicked, this, [onOpenReadingLists = std::move(onOpenReadingLists)] {
        if (onOpenReadingLists)
            onOpenReadingLists();
    });

    // Aligned to the top, the back button and the tile stay level with the title when the intro
    // wraps over several lines.
    _grid->addWidget(_back, 0, 0, Qt::AlignTop);
    _grid->addWidget(_tile, 0, 1, Qt::AlignTop);
    _grid->addWidget(_titles, 0, 2);
    // The titles take the spare width, which pushes the button to the right edge in the wide
    // arrangement.
    _grid->setColumnStretch(2, 1);
    _narrow = true; // so that the first arrangement places the button
    arrange(false);
}

void DigitalShelfHeader::arrange(bool narrow) {
    // Spares the layout work on resizes that stay on one side of the threshold.
    if (narrow == _narrow)
        return;
    _narrow = narrow;
    // This takes the button out of its old cell only; it remains a child of the card and keeps its
    // connection.
    _grid->removeWidget(_readingLists);
    if (narrow)
        _grid->addWidget(_readingLists, 1, 0, 1, 3);
    else
        _grid->addWidget(_readingLists, 0, 3, Qt::AlignVCenter);
    // Expanding lets the button fill the row it has to itself across columns 0 to 2; Preferred
    // keeps it near its own width in column 3.
    _readingLists->setSizePolicy(narrow ? QSizePolicy::Expanding : QSizePolicy::Preferred,
                                 QSizePolicy::Fixed);
    updateGeometry();
}

void DigitalShelfHeader::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // The event carries the new width: 719 gives the narrow arrangement, 720 the wide one.
    arrange(event->size().width() < kNarrowWidth);
}

} // namespace opac
