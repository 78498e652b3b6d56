/*
 * Builds the parts of the title page out of plain values and reply JSON: wrapped labels, the busy
 * ring, metadata tiles, the star row, the copies table with its card form, and the section card.
 * Apart from the ring's angle, the labels' kept heights and the copies' switch between table and
 * cards, what a part shows is settled in its constructor, so a new rating or reply is shown by
 * building a new part. The copies widget keeps the raw head of the list it was given, which lets
 * `shows` tell whether a later reply can go on using it. Both of its forms read their rows through
 * `copyAt`, and `resizeEvent` picks the form from the width.
 */
#include "catalog/catalog_detail_widgets.h"

#include "catalog/book_components.h"
#include "catalog/catalog_detail_metadata.h"
#include "core/opac_display.h"
#include "core/opac_strings.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_theme.h"
#include "widgets/opac_tile_grid.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace opac {

namespace {

constexpr OpacGlyph kStarFull = OpacGlyph(0xe838);
constexpr OpacGlyph kStarHalf = OpacGlyph(0xe839);
constexpr OpacGlyph kStarEmpty = OpacGlyph(0xe83a);
constexpr QRgb kStarColor = 0xFFFFB020;

// An empty status counts as unavailable, so a gap in the reply does not read as a copy that can be
// fetched from the shelf.
QString copyStatus(const Json& copy) {
    const QString status = jsonText(copy, "status");
    return status.isEmpty() ? QStringLiteral("currently_unavailable") : status;
}

QString orDash(const QString& value) {
    return value.isEmpty() ? QStringLiteral("\u2014") : value;
}

// A cell of the copies table, which selects nothing: not selectable, so that assistive technology
// is not told it could be.
QTableWidgetItem* copyCell(const QString& text) {
    // The item has no owner until `setItem` hands it to the table, which then deletes it.
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
    return item;
}

} // namespace

QLabel* catalogPlainLabel(const QString& text, QWidget* parent) {
    return new CatalogPlainLabel(text, parent);
}

// A run of thousands of characters without a space breaks anywhere, or it would widen the page.
CatalogPlainLabel::CatalogPlainLabel(const QString& text, QWidget* parent)
    : QLabel(opacBreakableText(text), parent) {
    // QLabel guesses the format by default and would render catalogue text that looks like HTML as
    // rich text; this shows its tags as typed.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

// Answers from four kept width and height pairs when it can, and otherwise has QLabel shape the
// text and keeps the result. It is const for the layouts, hence the mutable fields.
int CatalogPlainLabel::heightForWidth(int width) const {
    // The setters of these four are not virtual and `changeEvent` does not see them, so each call
    // compares them with the values the kept heights were measured for. One difference makes all
    // four heights stale.
    if (text() != _measuredText || wordWrap() != _measuredWrap || margin() != _measuredMargin ||
        indent() != _measuredIndent) {
        // An empty slot has width -1, which matches no real width. `_nextMeasured` may stay where
        // it is, since the slots have no order that matters.
        _measured.fill({});
        _measuredText = text();
        _measuredWrap = wordWrap();
        _measuredMargin = margin();
        _measuredIndent = indent();
    }
    for (const Measured& measured : _measured) {
        if (measured.width == width)
            return measured.height;
    }
    const int height = QLabel::heightForWidth(width);
    _measured[size_t(_nextMeasured)] = {width, height};
    // The slots are overwritten in turn: after widths 300, 400, 500 and 600 fill slots 0 to 3, a
    // fifth width of 700 replaces the 300 in slot 0.
    _nextMeasured = (_nextMeasured + 1) % int(_measured.size());
    return height;
}

// Covers the causes of a new height that the comparison in `heightForWidth` does not look at. The
// heights go before the base class runs, because QLabel may update its layout there and ask for a
// height again.
void CatalogPlainLabel::changeEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
    case QEvent::LayoutDirectionChange:
        _measured.fill({});
        break;
    default:
        break;
    }
    QLabel::changeEvent(event);
}

// The timer is only set up here. `showEvent` starts it and `hideEvent` stops it, so a ring out of
// view causes no wakeups or repaints.
CatalogBusyRing::CatalogBusyRing(QWidget* parent) : QWidget(parent), _timer(new QTimer(this)) {
    setFixedSize(16, 16);
    _timer->setInterval(50);
    connect(_timer, &QTimer::timeout, this, [this] {
        // Twelve ticks of 30 degrees at 50 ms make one turn in about 600 ms; the modulo keeps the
        // angle between 0 and 330.
        _angle = (_angle + 30) % 360;
        update();
    });
}

void CatalogBusyRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(opacSchemeOf(this).primary, 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt counts arcs in sixteenths of a degree, counter-clockwise, so the negative start turns the
    // ring clockwise. The 270 degree span leaves a quarter open, without which no turning would be
    // seen. The 12 px box set in by 2 leaves room for the 2 px pen, whose stroke runs from 1 to 15
    // inside the 16 px widget.
    painter.drawArc(QRectF(2, 2, 12, 12), -_angle * 16, 270 * 16);
}

void CatalogBusyRing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _timer->start();
}

void CatalogBusyRing::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    _timer->stop();
}

CatalogMetadataGrid::CatalogMetadataGrid(const QList<QPair<QString, QString>>& entries, QWidget* parent)
    : QWidget(parent), _grid(new OpacTileGrid(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_grid);
    _grid->setSpacing(10, 10);
    _grid->setColumns([](int width) { return width >= 760 ? 4 : width >= 420 ? 2 : 1; });
    // One style for every tile, set before there are any: a sheet of each tile's own costs a style
    // of its own for each.
    opacFollowThemeStyle(this, [this] {
        const OpacColorScheme scheme = opacSchemeOf(this);
        QColor fill = scheme.surfaceContainerHighest;
        fill.setAlphaF(0.42);
        // The rules find tiles and captions by object name, so the names set in the loop below
        // must stay the same as these.
        return QStringLiteral("QFrame#catalog-metadata-tile { border: 1px solid %1; border-radius: 12px;"
                              " background: %2; }"
                              "QLabel#catalog-metadata-caption { color: %3; }")
            .arg(pagestyle::cssColor(scheme.outlineVariant), pagestyle::cssColor(fill),
                 pagestyle::cssColor(scheme.mutedText));
    });
    // An entry whose value is not shown is skipped before its label is noted, so `_shown` matches
    // the tiles one for one and in order. The labels in it are as given, not in the capitals the
    // caption uses.
    for (const auto& [label, value] : entries) {
        if (!catalogMetadataValueShown(value))
            continue;
        _shown << label;
        auto* tile = new QFrame(_grid);
        tile->setObjectName(QStringLiteral("catalog-metadata-tile"));
        tile->setMinimumHeight(70);
        auto* tileLayout = new QVBoxLayout(tile);
        tileLayout->setContentsMargins(12, 12, 12, 12);
        tileLayout->setSpacing(5);
        auto* caption = catalogPlainLabel(label.toUpper(), tile);
        caption->setObjectName(QStringLiteral("catalog-metadata-caption"));
        QFont small = caption->font();
        small.setPointSizeF(small.pointSizeF() * 0.8);
        small.setWeight(QFont::ExtraBold);
        small.setLetterSpacing(QFont::AbsoluteSpacing, 0.35);
        caption->setFont(small);
        auto* shown = opacElidedWithTip(opacOutsideText(value), 3, tile);
        shown->setObjectName(QStringLiteral("catalog-metadata-value"));
        QFont bold = shown->font();
        bold.setBold(true);
        shown->setFont(bold);
        tileLayout->addWidget(caption);
        tileLayout->addWidget(shown);
        // Takes up the spare height, so that caption and value stay at the top when the tile is
        // taller than they need.
        tileLayout->addStretch();
        _grid->addTile(tile);
    }
}

// The stars follow the member's own rating when there is one, but the text beside them keeps to
// the average: with an average of 3.6 and an own rating of 5, the stars are drawn for 5 and the
// text still gives the 3.6.
CatalogRatingSummary::CatalogRatingSummary(double average, std::int64_t count,
                                           std::optional<std::int64_t> mine, bool saving,
                                           std::function<void(int)> onRate, const QString& languageCode,
                                           QWidget* parent)
    : QWidget(parent), _onRate(std::move(onRate)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    const double shown = mine ? static_cast<double>(*mine) : average;
    for (int i = 1; i <= 5; ++i) {
        auto* star = new QToolButton(this);
        star->setObjectName(QStringLiteral("catalog-rating-star-%1").arg(i));
        star->setAutoRaise(true);
        star->setIconSize({22, 22});
        const CatalogStar kind = catalogStarFor(shown, i);
        // Keeps the drawn kind readable on the button, since an icon cannot be asked which star it
        // shows.
        star->setProperty("starKind", static_cast<int>(kind));
        // The half star's filled half faces the full stars: mirrored right to left.
        if (kind == CatalogStar::Half)
            opacSetThemedDirectionalIcon(
                star, kStarHalf, [] { return QColor::fromRgba(kStarColor); }, 22);
        else
            star->setIcon(opacGlyphIcon(kind == CatalogStar::Full ? kStarFull : kStarEmpty,
                                        QColor::fromRgba(kStarColor), 22));
        star->setToolTip(
            QStringLiteral("%1: %2").arg(OpacStrings::get(languageCode, "rateOutOfFive")).arg(i));
        // Tests the member and not the parameter, which was moved from in the initializer list.
        star->setEnabled(static_cast<bool>(_onRate));
        connect(star, &QToolButton::clicked, this, [this, i] {
            if (_onRate)
                _onRate(i);
        });
        _stars << star;
        row->addWidget(star);
    }
    // The count decides the wording: at 0 the average is left out, whatever its value.
    const QString summary = count != 0 ? QStringLiteral("%1 \u00b7 %2 %3")
                                             .arg(catalogRatingAverageText(average))
                                             .arg(count)
                                             .arg(OpacStrings::get(languageCode, "ratingsCount"))
                                       : OpacStrings::get(languageCode, "noRatingsYet");
    row->addSpacing(6);
    _text = catalogPlainLabel(summary, this);
    _text->setWordWrap(false);
    row->addWidget(_text);
    if (saving) {
        row->addSpacing(8);
        // The ring needs no start call; it begins to turn when it is shown.
        row->addWidget(new CatalogBusyRing(this));
        auto* savingText = catalogPlainLabel(OpacStrings::get(languageCode, "ratingSaving"), this);
        savingText->setObjectName(QStringLiteral("catalog-rating-saving"));
        row->addWidget(savingText);
    }
    row->addStretch();
}

QString CatalogRatingSummary::summaryText() const {
    return _text->text();
}

CatalogCopiesTable::CatalogCopiesTable(const Json& copies, const QString& languageCode, QWidget* parent)
    : QWidget(parent), _stack(new QStackedLayout(this)), _table(new QTableWidget(this)),
      _copies(jsonListHead(copies, kShown)), _languageCode(languageCode) {
    // `_rows` holds just the entries that are objects, while `_copies` keeps the head of the list
    // untouched for `shows`. Of 130 entries with two nulls among the first 100, `_copies` has 100,
    // `_rows` has 98, and the table gets 99 rows with the one for the ellipsis.
    for (const Json& copy : _copies) {
        if (copy.is_object())
            _rows << copy;
    }
    // Strictly more: a list of exactly 100 is drawn whole and gets no ellipsis row.
    _more = copies.size() > kShown;
    const int count = static_cast<int>(_rows.size());
    // The width decides between table and cards, so neither may hold the widget wider.
    _stack->setSizeConstraint(QLayout::SetNoConstraint);
    setMinimumWidth(0);
    _table->setMinimumWidth(0);

    _table->setObjectName(QStringLiteral("catalog-copies-table"));
    _table->setAccessibleName(text("copiesAndLocations")); // the section it stands in
    _table->setColumnCount(4);
    _table->setRowCount(count + (_more ? 1 : 0));
    _table->setHorizontalHeaderLabels(
        {text("library"), text("accession"), text("location"), text("availability")});
    _table->verticalHeader()->hide();
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setSelectionMode(QAbstractItemView::NoSelection);
    // One Tab stop: the arrows move among the cells, Tab leaves the table (not four stops a copy).
    _table->setTabKeyNavigation(false);
    _table->horizontalHeader()->setStretchLastSection(true);
    _table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    _table->setVerticalScrollBarPolicy(count > 4 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    _table->setFrameShape(QFrame::NoFrame);
    // One line a cell, as data tables have: the rows are measured before the columns take their
    // widths, and a text wrapped at the columns' first width kept its row high once it fitted.
    _table->setWordWrap(false);
    _table->setTextElideMode(Qt::ElideRight);
    for (int i = 0; i < count; ++i) {
        const Copy copy = copyAt(i);
        _table->setItem(i, 0, copyCell(copy.library));
        _table->setItem(i, 1, copyCell(copy.accession));
        _table->setItem(i, 2, copyCell(copy.location));
        // The badge is drawn by a widget over an empty cell: the cell says what the badge says.
        QTableWidgetItem* badgeText = copyCell(QString());
        badgeText->setData(Qt::AccessibleTextRole, catalogSpokenStatus(copy.status, copy.label));
        _table->setItem(i, 3, badgeText);
        auto* badgeCell = new QWidget(_table);
        auto* badgeLayout = new QHBoxLayout(badgeCell);
        badgeLayout->setContentsMargins(6, 4, 6, 4);
        badgeLayout->addWidget(new CatalogStatusBadge(copy.status, copy.label, badgeCell));
        badgeLayout->addStretch();
        // The table takes ownership of the cell widget and sizes it to the cell; the stretch
        // beside the badge keeps the badge from filling the column.
        _table->setCellWidget(i, 3, badgeCell);
    }
    if (_more)
        _table->setItem(count, 0, copyCell(QString(QChar(0x2026))));
    // Must come after the items and cell widgets are in, and before the row heights are summed
    // below.
    _table->resizeRowsToContents();

    auto* tableBox = new QFrame(this);
    tableBox->setObjectName(QStringLiteral("catalog-copies-box"));
    auto* boxLayout = new QVBoxLayout(tableBox);
    boxLayout->setContentsMargins(1, 1, 1, 1);
    boxLayout->addWidget(_table);
    int tableHeight = _table->horizontalHeader()->sizeHint().height() + 4;
    for (int i = 0; i < _table->rowCount(); ++i)
        tableHeight += _table->rowHeight(i);
    // The 2 px are the box's margins above and below. With a 30 px header and three 40 px rows the
    // box is 30 + 4 + 120 + 2 = 156 px high; with ten rows the sum is 436, so it stops at 300 and
    // the table scrolls.
    tableBox->setFixedHeight(std::min(300, tableHeight + 2));
    opacFollowThemeStyle(tableBox, [tableBox] {
        return QStringLiteral("QFrame#catalog-copies-box { border: 1px solid %1; border-radius: 12px; }")
            .arg(pagestyle::cssColor(opacSchemeOf(tableBox).outlineVariant));
    });
    // Added first, so the table is page 0, which `showsTable` and `resizeEvent` count on.
    _stack->addWidget(tableBox);
}

// Compares what is drawn, not the whole lists: two replies of 120 and 150 copies with the same
// first 100 count as the same, since both show those and an ellipsis.
bool CatalogCopiesTable::shows(const Json& copies, const QString& languageCode) const {
    if (languageCode != _languageCode || _more != (copies.size() > kShown))
        return false;
    // Compared entry by entry: the reply's list may be far longer than what is shown.
    if (std::min(copies.size(), kShown) != _copies.size())
        return false;
    // The lengths were found equal above, so the index stays within both lists.
    for (std::size_t i = 0; i < _copies.size(); ++i) {
        if (copies[i] != _copies[i])
            return false;
    }
    return true;
}

QString CatalogCopiesTable::text(const char* key) const {
    return OpacStrings::get(_languageCode, key);
}

// `row` counts in `_rows`, not in the reply's list. The raw status is kept beside its translated
// label because the badge takes both.
CatalogCopiesTable::Copy CatalogCopiesTable::copyAt(int row) const {
    const Json& copy = _rows[row];
    Copy shown;
    shown.library = opacOutsideText(jsonText(copy, "libraryName"));
    // The dash is put in last, so a text that `opacOutsideText` returns empty gets one too.
    shown.accession = orDash(opacOutsideText(jsonText(copy, "accession")));
    shown.location = opacOutsideText(jsonText(copy, "location"));
    if (shown.location.isEmpty())
        shown.location = text("locationNotSpecified");
    shown.status = copyStatus(copy);
    shown.label = catalogStatusLabel(_languageCode, shown.status);
    return shown;
}

// Builds the card form on the first call and returns the same one afterwards. Calling it does not
// bring the cards into view: the table stays the current page until `resizeEvent` switches.
QScrollArea* CatalogCopiesTable::cards() {
    if (_cards)
        return _cards;
    const int count = static_cast<int>(_rows.size());
    _cards = new QScrollArea(this);
    // No Tab stop of its own: Tab reaches the controls inside, and scrolls them into view.
    _cards->setFocusPolicy(Qt::NoFocus);
    auto* cardsContent = new QWidget(_cards);
    auto* cardsLayout = new QVBoxLayout(cardsContent);
    cardsLayout->setContentsMargins(0, 0, 0, 0);
    cardsLayout->setSpacing(8);
    _cards->setObjectName(QStringLiteral("catalog-copies-cards"));
    // Lets the content follow the width of the view, so names wrap; with the horizontal bar off,
    // wider content would be cut off.
    _cards->setWidgetResizable(true);
    _cards->setFrameShape(QFrame::NoFrame);
    _cards->setVerticalScrollBarPolicy(count > 3 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    _cards->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int i = 0; i < count; ++i) {
        const Copy copy = copyAt(i);
        auto* card = new QFrame(cardsContent);
        card->setProperty("opacCard", true);
        card->setObjectName(QStringLiteral("catalog-copy-card"));
        auto* cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(12, 12, 12, 12);
        cardLayout->setSpacing(4);
        auto* top = new QHBoxLayout;
        auto* name = catalogPlainLabel(copy.library, card);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        top->addWidget(name, 1);
        top->addWidget(new CatalogStatusBadge(copy.status, copy.label, card));
        cardLayout->addLayout(top);
        cardLayout->addSpacing(4);
        cardLayout->addWidget(
            catalogPlainLabel(QStringLiteral("%1: %2").arg(text("accession"), copy.accession), card));
        cardLayout->addWidget(
            catalogPlainLabel(QStringLiteral("%1: %2").arg(text("location"), copy.location), card));
        cardsLayout->addWidget(card);
    }
    if (_more)
        cardsLayout->addWidget(catalogPlainLabel(QString(QChar(0x2026)), cardsContent), 0, Qt::AlignHCenter);
    cardsLayout->addStretch();
    _cards->setWidget(cardsContent);
    _stack->addWidget(_cards);
    // Taken once, from the size hint at building time and up to 360 px. If wrapping makes the
    // cards taller later, the area scrolls.
    _cards->setFixedHeight(std::min(360, cardsContent->sizeHint().height()));
    return _cards;
}

bool CatalogCopiesTable::showsTable() const {
    return _stack->currentIndex() == 0;
}

void CatalogCopiesTable::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The cards are made the first time the widget is narrow.
    QWidget* wanted = event->size().width() >= 700 ? _stack->widget(0) : cards();
    if (_stack->currentWidget() != wanted)
        _stack->setCurrentWidget(wanted);
    // Both pages have a fixed height, so the widget takes that of the page in view and not the
    // larger of the two. The change brings another resize event, but its width is the same, so it
    // picks the same page and height and ends there.
    setFixedHeight(wanted->height());
}

CatalogSectionCard::CatalogSectionCard(const QString& title, QWidget* child, QWidget* parent)
    : QFrame(parent) {
    setProperty("opacCard", true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    auto* heading = catalogPlainLabel(title, this);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.35);
    font.setWeight(QFont::ExtraBold);
    heading->setFont(font);
    layout->addWidget(heading);
    // The card takes the child over from the parent it was built with and deletes it with itself.
    // `child` must not be null.
    child->setParent(this);
    layout->addWidget(child);
}

} // namespace opac
