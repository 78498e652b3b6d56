#include "widgets/opac_data_pagination.h"

#include "core/opac_strings.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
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

    _perPageBox = new QWidget(this);
    auto* perPageLayout = new QVBoxLayout(_perPageBox);
    perPageLayout->setContentsMargins(0, 0, 0, 0);
    perPageLayout->setSpacing(2);
    auto* perPageLabel = new QLabel(text("rowsPerPage"), _perPageBox);
    perPageLabel->setTextFormat(Qt::PlainText);
    _perPageSelect = new QComboBox(_perPageBox);
    _perPageSelect->setObjectName(QStringLiteral("opac-pagination-per-page"));
    _perPageSelect->setAccessibleName(text("rowsPerPage"));
    perPageLayout->addWidget(perPageLabel);
    perPageLayout->addWidget(_perPageSelect);
    _perPageBox->setFixedWidth(154);

    _jumpBox = new QWidget(this);
    auto* jumpLayout = new QVBoxLayout(_jumpBox);
    jumpLayout->setContentsMargins(0, 0, 0, 0);
    jumpLayout->setSpacing(2);
    auto* jumpLabel = new QLabel(text("goToPage"), _jumpBox);
    jumpLabel->setTextFormat(Qt::PlainText);
    auto* jumpRow = new QHBoxLayout();
    jumpRow->setSpacing(4);
    _jump = new QLineEdit(_jumpBox);
    _jump->setObjectName(QStringLiteral("opac-pagination-go-to"));
    _jump->setAccessibleName(text("goToPage"));
    _jump->setInputMethodHints(Qt::ImhDigitsOnly);
    _jump->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), _jump));
    _go = new QToolButton(_jumpBox);
    _go->setObjectName(QStringLiteral("opac-pagination-go"));
    _go->setText(text("go"));
    jumpRow->addWidget(_jump, 1);
    jumpRow->addWidget(_go);
    jumpLayout->addWidget(jumpLabel);
    jumpLayout->addLayout(jumpRow);

    _pager = new QWidget(this);
    auto* pagerLayout = new QHBoxLayout(_pager);
    pagerLayout->setContentsMargins(0, 0, 0, 0);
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
    pagerLayout->addWidget(_previous);
    pagerLayout->addWidget(_pageText);
    pagerLayout->addWidget(_next);
    _pager->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    connect(_jump, &QLineEdit::returnPressed, this, &OpacDataPagination::submitJump);
    connect(_go, &QToolButton::clicked, this, &OpacDataPagination::submitJump);
    connect(_previous, &QToolButton::clicked, this, [this] { goToPage(shownPage() - 1); });
    connect(_next, &QToolButton::clicked, this, [this] { goToPage(shownPage() + 1); });
    connect(_perPageSelect, &QComboBox::activated, this, [this](int index) {
        const int value = _perPageOptions.value(index);
        if (index >= 0 && value != _perPage)
            Q_EMIT perPageChanged(value);
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    relayout(false);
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
    _perPageSelect->blockSignals(true);
    _perPageSelect->clear();
    for (int option : _perPageOptions)
        _perPageSelect->addItem(QString::number(option), option);
    _perPageSelect->setCurrentIndex(int(_perPageOptions.indexOf(_perPage)));
    _perPageSelect->blockSignals(false);
    const QColor icon = palette().color(QPalette::WindowText);
    _previous->setIcon(opacGlyphIcon(
        layoutDirection() == Qt::RightToLeft ? OpacGlyph::ChevronRight : OpacGlyph::ChevronLeft, icon, 22));
    _next->setIcon(opacGlyphIcon(
        layoutDirection() == Qt::RightToLeft ? OpacGlyph::ChevronLeft : OpacGlyph::ChevronRight, icon, 22));
    _previous->setEnabled(shownPage() >= 2);
    _next->setEnabled(shownPage() < pageCount());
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
    delete layout();
    if (narrow) {
        // Four centred lines: records, rows per page, go-to box (full width), pager.
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        _records->setAlignment(Qt::AlignCenter);
        _jumpBox->setMinimumWidth(0);
        _jumpBox->setMaximumWidth(QWIDGETSIZE_MAX);
        column->addWidget(_records);
        column->addWidget(_perPageBox, 0, Qt::AlignHCenter);
        column->addWidget(_jumpBox);
        column->addWidget(_pager, 0, Qt::AlignHCenter);
    } else {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        _records->setAlignment(Qt::AlignVCenter | Qt::AlignLeading);
        _jumpBox->setFixedWidth(170);
        row->addWidget(_records, 1);
        row->addWidget(_perPageBox);
        row->addWidget(_jumpBox);
        row->addWidget(_pager);
    }
}

} // namespace opac
