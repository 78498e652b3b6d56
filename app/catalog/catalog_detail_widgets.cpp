#include "catalog/catalog_detail_widgets.h"

#include "catalog/book_components.h"
#include "catalog/catalog_detail_metadata.h"
#include "core/opac_display.h"
#include "core/opac_strings.h"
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

QString copyStatus(const Json& copy) {
    const QString status = jsonText(copy, "status");
    return status.isEmpty() ? QStringLiteral("currently_unavailable") : status;
}

QString orDash(const QString& value) {
    return value.isEmpty() ? QStringLiteral("\u2014") : value;
}

} // namespace

QLabel* catalogPlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

CatalogBusyRing::CatalogBusyRing(QWidget* parent) : QWidget(parent), _timer(new QTimer(this)) {
    setFixedSize(16, 16);
    _timer->setInterval(50);
    connect(_timer, &QTimer::timeout, this, [this] {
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
        QFont small = caption->font();
        small.setPointSizeF(small.pointSizeF() * 0.8);
        small.setWeight(QFont::ExtraBold);
        small.setLetterSpacing(QFont::AbsoluteSpacing, 0.35);
        caption->setFont(small);
        auto* shown = catalogPlainLabel(opacOutsideText(value), tile);
        QFont bold = shown->font();
        bold.setBold(true);
        shown->setFont(bold);
        tileLayout->addWidget(caption);
        tileLayout->addWidget(shown);
        tileLayout->addStretch();
        opacFollowThemeStyle(tile, [tile, caption] {
            const OpacColorScheme scheme = opacSchemeOf(tile);
            caption->setStyleSheet(QStringLiteral("color: %1;").arg(pagestyle::cssColor(scheme.mutedText)));
            QColor fill = scheme.surfaceContainerHighest;
            fill.setAlphaF(0.42);
            return QStringLiteral("QFrame#catalog-metadata-tile { border: 1px solid %1; border-radius: 12px;"
                                  " background: %2; }")
                .arg(pagestyle::cssColor(scheme.outlineVariant), pagestyle::cssColor(fill));
        });
        _grid->addTile(tile);
    }
}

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
        star->setProperty("starKind", static_cast<int>(kind));
        star->setIcon(opacGlyphIcon(kind == CatalogStar::Full   ? kStarFull
                                    : kind == CatalogStar::Half ? kStarHalf
                                                                : kStarEmpty,
                                    QColor::fromRgba(kStarColor), 22));
        star->setToolTip(
            QStringLiteral("%1: %2").arg(OpacStrings::get(languageCode, "rateOutOfFive")).arg(i));
        star->setEnabled(static_cast<bool>(_onRate));
        connect(star, &QToolButton::clicked, this, [this, i] {
            if (_onRate)
                _onRate(i);
        });
        _stars << star;
        row->addWidget(star);
    }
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
      _cards(new QScrollArea(this)) {
    const auto text = [&languageCode](const char* key) { return OpacStrings::get(languageCode, key); };
    QList<Json> rows;
    for (const Json& copy : copies) {
        if (copy.is_object())
            rows << copy;
    }
    _count = static_cast<int>(rows.size());
    // The width decides between table and cards, so neither may hold the widget wider.
    _stack->setSizeConstraint(QLayout::SetNoConstraint);
    setMinimumWidth(0);
    _table->setMinimumWidth(0);

    _table->setObjectName(QStringLiteral("catalog-copies-table"));
    _table->setColumnCount(4);
    _table->setRowCount(_count);
    _table->setHorizontalHeaderLabels(
        {text("library"), text("accession"), text("location"), text("availability")});
    _table->verticalHeader()->hide();
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setSelectionMode(QAbstractItemView::NoSelection);
    _table->horizontalHeader()->setStretchLastSection(true);
    _table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    _table->setVerticalScrollBarPolicy(_count > 4 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    _table->setFrameShape(QFrame::NoFrame);

    auto* cardsContent = new QWidget(_cards);
    auto* cardsLayout = new QVBoxLayout(cardsContent);
    cardsLayout->setContentsMargins(0, 0, 0, 0);
    cardsLayout->setSpacing(8);
    _cards->setObjectName(QStringLiteral("catalog-copies-cards"));
    _cards->setWidgetResizable(true);
    _cards->setFrameShape(QFrame::NoFrame);
    _cards->setVerticalScrollBarPolicy(_count > 3 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    _cards->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    for (int i = 0; i < _count; ++i) {
        const Json& copy = rows[i];
        const QString library = opacOutsideText(jsonText(copy, "libraryName"));
        const QString accession = orDash(opacOutsideText(jsonText(copy, "accession")));
        QString location = opacOutsideText(jsonText(copy, "location"));
        if (location.isEmpty())
            location = text("locationNotSpecified");
        const QString status = copyStatus(copy);
        const QString label = catalogStatusLabel(languageCode, status);
        _table->setItem(i, 0, new QTableWidgetItem(library));
        _table->setItem(i, 1, new QTableWidgetItem(accession));
        _table->setItem(i, 2, new QTableWidgetItem(location));
        auto* badgeCell = new QWidget(_table);
        auto* badgeLayout = new QHBoxLayout(badgeCell);
        badgeLayout->setContentsMargins(6, 4, 6, 4);
        badgeLayout->addWidget(new CatalogStatusBadge(status, label, badgeCell));
        badgeLayout->addStretch();
        _table->setCellWidget(i, 3, badgeCell);

        auto* card = new QFrame(cardsContent);
        card->setProperty("opacCard", true);
        card->setObjectName(QStringLiteral("catalog-copy-card"));
        auto* cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(12, 12, 12, 12);
        cardLayout->setSpacing(4);
        auto* top = new QHBoxLayout;
        auto* name = catalogPlainLabel(library, card);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        top->addWidget(name, 1);
        top->addWidget(new CatalogStatusBadge(status, label, card));
        cardLayout->addLayout(top);
        cardLayout->addSpacing(4);
        cardLayout->addWidget(
            catalogPlainLabel(QStringLiteral("%1: %2").arg(text("accession"), accession), card));
        cardLayout->addWidget(
            catalogPlainLabel(QStringLiteral("%1: %2").arg(text("location"), location), card));
        cardsLayout->addWidget(card);
    }
    cardsLayout->addStretch();
    _cards->setWidget(cardsContent);
    _table->resizeRowsToContents();

    auto* tableBox = new QFrame(this);
    tableBox->setObjectName(QStringLiteral("catalog-copies-box"));
    auto* boxLayout = new QVBoxLayout(tableBox);
    boxLayout->setContentsMargins(1, 1, 1, 1);
    boxLayout->addWidget(_table);
    int tableHeight = _table->horizontalHeader()->sizeHint().height() + 4;
    for (int i = 0; i < _count; ++i)
        tableHeight += _table->rowHeight(i);
    tableBox->setFixedHeight(std::min(300, tableHeight + 2));
    opacFollowThemeStyle(tableBox, [tableBox] {
        return QStringLiteral("QFrame#catalog-copies-box { border: 1px solid %1; border-radius: 12px; }")
            .arg(pagestyle::cssColor(opacSchemeOf(tableBox).outlineVariant));
    });
    _stack->addWidget(tableBox);
    _stack->addWidget(_cards);
    _cards->setFixedHeight(std::min(360, cardsContent->sizeHint().height()));
}

bool CatalogCopiesTable::showsTable() const {
    return _stack->currentIndex() == 0;
}

void CatalogCopiesTable::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int wanted = event->size().width() >= 700 ? 0 : 1;
    if (_stack->currentIndex() != wanted)
        _stack->setCurrentIndex(wanted);
    setFixedHeight(_stack->currentWidget()->height());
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
    child->setParent(this);
    layout->addWidget(child);
}

} // namespace opac
