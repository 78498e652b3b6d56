#include "widgets/opac_data_pagination.h"

#include "core/opac_strings.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_select_field.h"
#include "widgets/opac_text_field.h"
#include "widgets/opac_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace opac {

OpacDataPagination::OpacDataPagination(const QString& languageCode, QWidget* parent)
    : QWidget(parent), _language(languageCode) {
    setObjectName(QStringLiteral("opac-data-pagination"));
    auto text = [this](const char* key) { return OpacStrings::get(_language, QString::fromLatin1(key)); };
    QFont bold = font();
    bold.setPixelSize(14);
    bold.setWeight(QFont::Bold);

    _records = new QLabel(this);
    _records->setObjectName(QStringLiteral("opac-pagination-records"));
    _records->setTextFormat(Qt::PlainText);
    _records->setFont(bold);

    // Rows per page: the program's select, framed and labelled like a text field.
    _perPageSelect = new OpacSelectField(this);
    _perPageSelect->setObjectName(QStringLiteral("opac-pagination-per-page"));
    _perPageSelect->setAccessibleName(text("rowsPerPage"));
    _perPageSelect->setDecoration({text("rowsPerPage"), QString(), false, std::nullopt});
    _perPageSelect->setFixedWidth(154);

    // Go to page: digits only, with its Go button inside the field at the end edge.
    _jump = new OpacTextField(text("goToPage"), this);
    _jump->setObjectName(QStringLiteral("opac-pagination-go-to"));
    _jump->setInputMethodHints(Qt::ImhDigitsOnly);
    _jump->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), _jump));
    _go = new QToolButton();
    _go->setObjectName(QStringLiteral("opac-pagination-go"));
    _go->setText(text("go"));
    _go->setCursor(Qt::PointingHandCursor);
    _go->setFont(bold);
    _jump->setTrailingWidget(_go);
    _jump->setFixedHeight(_perPageSelect->sizeHint().height());

    _pager = new QWidget(this);
    auto* pagerLayout = new QHBoxLayout(_pager);
    pagerLayout->setContentsMargins(0, 0, 0, 0);
    pagerLayout->setSpacing(4);
    _previous = new QToolButton(_pager);
    _previous->setObjectName(QStringLiteral("opac-pagination-previous"));
    _previous->setToolTip(text("previousPage"));
    _previous->setAccessibleName(text("previousPage"));
    _pageText = new QLabel(_pager);
    _pageText->setObjectName(QStringLiteral("opac-pagination-page"));
    _pageText->setTextFormat(Qt::PlainText);
    _pageText->setFont(bold);
    _next = new QToolButton(_pager);
    _next->setObjectName(QStringLiteral("opac-pagination-next"));
    _next->setToolTip(text("nextPage"));
    _next->setAccessibleName(text("nextPage"));
    for (QToolButton* step : {_previous, _next}) {
        step->setFixedSize(40, 40);
        step->setIconSize(QSize(24, 24));
        step->setCursor(Qt::PointingHandCursor);
    }
    pagerLayout->addWidget(_previous);
    pagerLayout->addWidget(_pageText);
    pagerLayout->addWidget(_next);
    _pager->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    connect(_jump, &QLineEdit::returnPressed, this, &OpacDataPagination::submitJump);
    connect(_go, &QToolButton::clicked, this, &OpacDataPagination::submitJump);
    connect(_previous, &QToolButton::clicked, this, [this] { goToPage(shownPage() - 1); });
    connect(_next, &QToolButton::clicked, this, [this] { goToPage(shownPage() + 1); });
    // The field reports only a value other than its current one, which render() keeps at perPage.
    connect(_perPageSelect, &OpacSelectField::changed, this, [this](const QVariant& value) {
        if (value.toInt() != _perPage)
            Q_EMIT perPageChanged(value.toInt());
        // The bar shows the owner's size, not the member's pick, until the owner passes a new one.
        showPerPage();
    });
    opacFollowTheme(this, [this] { applyStyle(); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    relayout(false);
    render();
}

// The step buttons are round icon buttons, Go a text button in the primary colour; both tinted
// while hovered or pressed.
void OpacDataPagination::applyStyle() {
    const OpacColorScheme scheme = opacSchemeOf(this);
    const QString hover = pagestyle::cssColor(opacWithAlpha(scheme.onSurface, 0.08));
    const QString pressed = pagestyle::cssColor(opacWithAlpha(scheme.onSurface, 0.14));
    const QString step =
        QStringLiteral("QToolButton { border: none; border-radius: 20px; background: transparent; }"
                       "QToolButton:hover { background: %1; }"
                       "QToolButton:pressed { background: %2; }")
            .arg(hover, pressed);
    _previous->setStyleSheet(step);
    _next->setStyleSheet(step);
    _go->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 10px; padding: 6px 10px;"
                                      " background: transparent; color: %1; }"
                                      "QToolButton:hover { background: %2; }"
                                      "QToolButton:pressed { background: %3; }")
                           .arg(pagestyle::cssColor(scheme.primary),
                                pagestyle::cssColor(opacWithAlpha(scheme.primary, 0.10)),
                                pagestyle::cssColor(opacWithAlpha(scheme.primary, 0.18))));
    _perPageSelect->setMenuColor(scheme.card);
    render();
}

void OpacDataPagination::setPaging(qint64 page, qint64 lastPage, int perPage, qint64 total,
                                   const QList<int>& perPageOptions) {
    _page = page;
    _lastPage = lastPage;
    _perPage = perPage;
    _total = total;
    _perPageOptions = perPageOptions;
    render();
}

void OpacDataPagination::render() {
    const QString pageText = opacFill(OpacStrings::get(_language, QStringLiteral("pageOf")),
                                      {{QStringLiteral("page"), QString::number(shownPage())},
                                       {QStringLiteral("total"), QString::number(pageCount())}});
    _pageText->setText(pageText);
    setAccessibleName(pageText);
    _records->setText(opacFill(OpacStrings::get(_language, QStringLiteral("recordCount")),
                               {{QStringLiteral("count"), QString::number(_total)}}));
    // The choices and the chevrons are made again only when they change: a list's every page sets
    // the same ones.
    if (_perPageSelect->items().isEmpty() || _shownOptions != _perPageOptions) {
        QList<OpacSelectItem> items;
        for (int option : _perPageOptions)
            items.append({option, QString::number(option), true});
        _perPageSelect->setItems(items);
        _shownOptions = _perPageOptions;
    }
    showPerPage();
    const OpacColorScheme scheme = opacSchemeOf(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (!_chevrons || _chevrons->color != scheme.onSurface.rgba() || _chevrons->rtl != rtl) {
        auto chevron = [&](QToolButton* button, OpacGlyph glyph) {
            QIcon icon = opacGlyphIcon(glyph, scheme.onSurface, 24);
            // The disabled look is the text colour at 38 %, as for every disabled control.
            for (const QPixmap& pixmap :
                 {opacGlyphPixmap(glyph, opacWithAlpha(scheme.onSurface, 0.38), 24, 1.0),
                  opacGlyphPixmap(glyph, opacWithAlpha(scheme.onSurface, 0.38), 24, 2.0)})
                icon.addPixmap(pixmap, QIcon::Disabled);
            button->setIcon(icon);
        };
        chevron(_previous, rtl ? OpacGlyph::ChevronRight : OpacGlyph::ChevronLeft);
        chevron(_next, rtl ? OpacGlyph::ChevronLeft : OpacGlyph::ChevronRight);
        _chevrons = Chevrons{scheme.onSurface.rgba(), rtl};
    }
    _previous->setEnabled(shownPage() >= 2);
    _next->setEnabled(shownPage() < pageCount());
}

void OpacDataPagination::showPerPage() {
    // A size that is not among the choices shows an empty selection.
    const QVariant shown = _perPageOptions.contains(_perPage) ? QVariant(_perPage) : QVariant();
    if (_perPageSelect->currentValue() == shown)
        return;
    // The select keeps its own choice while its owner's value stays the same: start it afresh.
    _perPageSelect->setValue(shown.isValid() ? QVariant() : QVariant(-1));
    _perPageSelect->setValue(shown);
}

void OpacDataPagination::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        render();
}

void OpacDataPagination::submitJump() {
    bool ok = false;
    const qint64 target = _jump->text().trimmed().toLongLong(&ok);
    if (ok && target > 0)
        goToPage(target);
}

void OpacDataPagination::goToPage(qint64 target) {
    _jump->clear();
    const qint64 clamped = qBound<qint64>(1, target, pageCount());
    if (clamped != shownPage())
        Q_EMIT pageChanged(clamped);
}

void OpacDataPagination::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool narrow = event->size().width() < kNarrowBelow;
    if (narrow != _narrow || !_laidOut)
        relayout(narrow);
}

void OpacDataPagination::relayout(bool narrow) {
    _narrow = narrow;
    _laidOut = true;
    // One layout, turned between a row and a column: this runs inside resize events that the layout's
    // own activate() sends, so deleting the layout here would free it under its caller.
    auto* box = qobject_cast<QBoxLayout*>(layout());
    if (!box) {
        box = new QBoxLayout(QBoxLayout::LeftToRight, this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(_records);
        box->addWidget(_perPageSelect);
        box->addWidget(_jump);
        box->addWidget(_pager);
    }
    if (narrow) {
        // Four centred lines: records, rows per page, go-to box (full width), pager.
        box->setDirection(QBoxLayout::TopToBottom);
        box->setSpacing(10);
        _records->setAlignment(Qt::AlignCenter);
        _jump->setMinimumWidth(0);
        _jump->setMaximumWidth(QWIDGETSIZE_MAX);
        box->setStretchFactor(_records, 0);
        box->setAlignment(_perPageSelect, Qt::AlignHCenter);
        box->setAlignment(_jump, Qt::Alignment());
        box->setAlignment(_pager, Qt::AlignHCenter);
    } else {
        box->setDirection(QBoxLayout::LeftToRight);
        box->setSpacing(12);
        _records->setAlignment(Qt::AlignVCenter | Qt::AlignLeading);
        _jump->setFixedWidth(170);
        box->setStretchFactor(_records, 1);
        box->setAlignment(_perPageSelect, Qt::AlignVCenter);
        box->setAlignment(_jump, Qt::AlignVCenter);
        box->setAlignment(_pager, Qt::AlignVCenter);
    }
}

} // namespace opac
