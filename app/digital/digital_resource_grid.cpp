/*
 * Builds the cards of digital resources and the grid that lays them out. A card keeps its own copy
 * of the resource's JSON, fills its cover, title, detail line and button from it, and hands the
 * same JSON to the callback when the button is pressed. The grid sets columns, spacing and tile
 * height, and can switch the buttons of its cards on or off together.
 */
#include "digital/digital_resource_grid.h"

#include "catalog/book_components.h"
#include "core/opac_display.h"
#include "core/opac_strings.h"
#include "digital/digital_shelf.h"
#include "widgets/opac_confirmation_dialog.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace opac {

// `_open` is computed from the member `_resource`, as the parameter has been moved from by then;
// `_resource` must therefore stay declared before `_open`.
DigitalResourceCard::DigitalResourceCard(Json resource, const QString& languageCode,
                                         std::function<void(const Json&)> onPress, QWidget* parent)
    : QFrame(parent), _resource(std::move(resource)),
      _open(jsonText(_resource, "accessPolicy") == QLatin1String("open_to_members")) {
    const QString id = jsonText(_resource, "id");
    setObjectName(QStringLiteral("digital-resource-") + id);
    setProperty("opacCard", true);
    // Holds `languageCode` by reference, so it may be used only during construction, not in a
    // connection.
    const auto text = [&languageCode](const char* key) {
        return OpacStrings::get(languageCode, QString::fromLatin1(key));
    };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    auto* cover = new OpacCoverThumbnail(jsonMember(_resource, "coverUrl"), this);
    cover->setObjectName(QStringLiteral("digital-resource-cover-") + id);
    // Lifts the size limits so that the cover, the only stretching item of the column, takes the
    // height the others leave.
    cover->setMinimumSize(0, 0);
    cover->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    cover->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    cover->setIconSize(48);
    column->addWidget(cover, 1);

    auto* title = new OpacElidedText(opacOutsideText(jsonMember(_resource, "title")), 2, this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    column->addWidget(title);

    auto* line =
        new QLabel(opacOutsideText(jsonText(_resource, "format") + QStringLiteral(" · ") +
                                   jsonText(_resource, "loanDays") + QLatin1Char(' ') + text("days")),
                   this);
    // Keeps QLabel from detecting markup in catalogue data and rendering it as rich text.
    line->setTextFormat(Qt::PlainText);
    opacFollowTheme(line, [line] {
        QPalette palette = line->palette();
        palette.setColor(QPalette::WindowText, pagestyle::mutedText(line));
        line->setPalette(palette);
    });
    column->addWidget(line);

    // Any policy other than `open_to_members`, a missing one included, gets the borrow label. Only
    // the label differs; the press takes the same path.
    _button = new QPushButton(text(_open ? "readNow" : "borrow"), this);
    _button->setObjectName(QStringLiteral("digital-resource-action-") + id);
    _button->setCursor(Qt::PointingHandCursor);
    _button->setMinimumHeight(36);
    _button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    opacFollowThemeStyle(_button, [this] { return opacFilledButtonStyle(this); });
    // An empty callback makes the press do nothing.
    connect(_button, &QPushButton::clicked, this, [this, onPress = std::move(onPress)] {
        if (onPress)
            onPress(_resource);
    });
    column->addWidget(_button);
}

DigitalResourceGrid::DigitalResourceGrid(QWidget* parent) : OpacTileGrid(parent) {
    setObjectName(QStringLiteral("digital-resource-grid"));
    setColumns(digitalResourceColumns);
    setSpacing(12, 12);
    // Height follows from width at a ratio of 0.72: a tile 180 wide becomes 250 tall.
    setTileHeight([](int tileWidth, int) { return int(std::lround(tileWidth / 0.72)); });
}

// Reaches only cards that are direct children of the grid at the time of the call; one added later
// keeps its own state.
void DigitalResourceGrid::setButtonsEnabled(bool enabled) {
    for (auto* card : findChildren<DigitalResourceCard*>(QString(), Qt::FindDirectChildrenOnly))
        card->button()->setEnabled(enabled);
}

} // namespace opac
