/*
 * Edits one reading list in a dialog laid over its page: the name and reading status are sent
 * together by one save, while titles are fetched page by page and removed one at a time, directly
 * on the server. The constructor builds the lasting widgets; after that, state changes are written
 * to them by render(), and renderItems() rebuilds the title rows and then calls render(). The
 * coroutines copy what they need before waiting and check a QPointer afterwards, because the
 * dialog may be gone by the time a reply arrives. Closing answers Accepted after a save or once a
 * title was removed, and Rejected otherwise.
 */
#include "catalog/shelf_editor_dialog.h"

#include "catalog/book_components.h"
#include "catalog/catalog_detail_page.h"
#include "catalog/reading_list_logic.h"
#include "core/opac_diagnostics.h"
#include "core/opac_display.h"
#include "core/opac_paths.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "widgets/opac_clear_layout.h"
#include "widgets/opac_confirmation_dialog.h"
#include "widgets/opac_flow_layout.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_inline_notice.h"
#include "widgets/opac_motion.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_progress_circle.h"
#include "widgets/opac_select_field.h"
#include "widgets/opac_text_field.h"
#include "widgets/opac_theme.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace opac {

namespace {

// The margin, in pixels, that place() keeps free on the four sides of the area: an area 1000 wide
// leaves 960 for the dialog.
constexpr int kInset = 20;
// The widest the content column gets. place() adds 48 for the outer layout's two side margins of
// 24, so the dialog is at most 868 wide.
constexpr int kBodyWidth = 820;
constexpr int kEntranceMs = 180;
constexpr OpacGlyph kSaveGlyph = OpacGlyph(0xe161);

// The dialog made last. The QPointer turns null when that dialog is deleted; a newer dialog
// replaces the entry, and the older one is not put back afterwards.
QPointer<ShelfEditorDialog> gCurrent;

// Looks the text up at the moment of the call. The labels that the constructor fills through it
// are not set again by render().
QString shelfText(const QWidget* context, const char* key) {
    return OpacStrings::get(opacLanguageOf(context), QString::fromLatin1(key));
}

// A title's link: primary, semi-bold, underlined under the pointer or with the focus, a hand cursor.
// A long title is cut with an ellipsis at the width its row leaves, so that Remove stays beside it.
class TitleLink : public QPushButton {
public:
    // Keeps the plain title in _full and gives the button an escaped copy, since a QPushButton
    // would read a single & as the mark of a shortcut letter.
    TitleLink(const QString& text, QWidget* parent)
        : QPushButton(opacMnemonicEscaped(text), parent), _full(text) {
        // The spoken name is the whole title, because the button's own text may be cut.
        setAccessibleName(text);
        setFlat(true);
        setFocusPolicy(Qt::StrongFocus);
        // A push button's default horizontal policy does not let it go below its size hint.
        // Preferred lets the row squeeze the link down to minimumSizeHint().
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // A style sheet's text-align does not turn with the layout: the title keeps to its row's start.
        opacFollowThemeAndDirection(this, [this] {
            const OpacColorScheme scheme = opacSchemeOf(this);
            // The markers are numbered by argument, not by position: %2 is the disabled colour and
            // %3 the alignment. HexArgb keeps the 0.6 opacity, which the plain colour name would
            // drop.
            const QString sheet =
                QStringLiteral(
                    "QPushButton { color: %1; background: transparent; border: none; padding: 2px 0;"
                    " font-weight: 600; text-align: %3; }"
                    "QPushButton:hover:enabled, QPushButton:focus { text-decoration: underline; }"
                    "QPushButton:disabled { color: %2; }")
                    .arg(scheme.primary.name(), opacWithAlpha(scheme.onSurface, 0.6).name(QColor::HexArgb),
                         layoutDirection() == Qt::RightToLeft ? QStringLiteral("right")
                                                              : QStringLiteral("left"));
            // Setting a style sheet restyles the button and sends it a StyleChange, which runs
            // elide(), so an unchanged sheet is not set again.
            if (sheet != styleSheet())
                setStyleSheet(sheet);
        });
    }

    // Measured from the whole title, not from the text shown: a link that asked for the width of
    // its cut text would not widen again when room returns. A title of 200 pixels asks for 208,
    // one of 700 asks for 600.
    QSize sizeHint() const override { return {textRoom(fullWidth()), QPushButton::sizeHint().height()}; }
    // Four average characters, or the whole hint if that is less, so a long title gives way before
    // the other widgets of its row.
    QSize minimumSizeHint() const override {
        return {qMin(sizeHint().width(), 4 * fontMetrics().averageCharWidth()),
                QPushButton::sizeHint().height()};
    }

protected:
    void changeEvent(QEvent* event) override {
        QPushButton::changeEvent(event);
        if (event->type() == QEvent::EnabledChange)
            setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // Both events can change the width of the letters (the sheet sets the font weight), so the
        // cut is worked out again even though the button kept its size.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            elide();
    }
    void resizeEvent(QResizeEvent* event) override {
        QPushButton::resizeEvent(event);
        elide();
    }

private:
    // The extra 8 pixels match the 8 that elide() takes off: a link given 208 pixels has 200 for
    // its text, just enough for a title 200 wide.
    int fullWidth() const { return fontMetrics().horizontalAdvance(_full) + 8; }
    // The widest the link asks for: the whole title when short, a bounded width when not.
    static int textRoom(int natural) { return qMin(natural, 600); }
    // Cuts _full afresh, so a title regains its letters when the row widens. The escaping comes
    // after the cut; done before, doubled & signs would be measured as two letters and could be
    // split. A width below 8 counts as zero.
    void elide() {
        const QString shown =
            opacMnemonicEscaped(fontMetrics().elidedText(_full, Qt::ElideRight, qMax(0, width() - 8)));
        if (shown != text())
            setText(shown);
    }

    QString _full;
};

} // namespace

ShelfEditorDialog::ShelfEditorDialog(OpacApi* api, Json shelf, QWidget* area)
    : OpacBarrierDialog(area), api(api), shelf(std::move(shelf)), _area(area) {
    // A child of the page it covers, not a window: routes pushed from it come above it.
    setWindowFlags(Qt::Widget);
    setObjectName(QStringLiteral("shelf-editor"));
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    // Qt's own modality stays off; the barrier installed over the area below is what separates the
    // dialog from the page.
    setModal(false);
    opacFollowThemeStyle(this, [this] {
        const OpacColorScheme scheme = opacSchemeOf(this);
        return QStringLiteral("QDialog#shelf-editor { background: %1; border-radius: 24px; }"
                              "QFrame#shelf-editor-divider { background: %2; }")
            .arg(scheme.card.name(), scheme.outlineVariant.name());
    });
    // The parameter `shelf` has been moved from, so the member is read through this->; the bare
    // name would mean the emptied parameter.
    _shelfId = jsonText(this->shelf, "id");
    _initialName = jsonText(this->shelf, "name").trimmed();
    _initialStatus = readingListStatusValue(jsonMember(this->shelf, "reading_status"));
    // The initial name and status are the baseline that isDirty() compares with. The fields are
    // filled from the same values, so the form opens without changes.
    _readingStatus = _initialStatus;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 16);
    outer->setSpacing(12);

    auto* titleRow = new QHBoxLayout();
    auto* title = new QLabel(shelfText(area, "editShelf"), this);
    title->setObjectName(QStringLiteral("shelf-editor-title"));
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    titleRow->addWidget(title, 1);
    _closeButton = new QToolButton(this);
    _closeButton->setObjectName(QStringLiteral("shelf-editor-close"));
    opacSetThemedIcon(
        _closeButton, OpacGlyph::Close, [this] { return opacSchemeOf(this).onSurface; }, 22);
    _closeButton->setIconSize(QSize(22, 22));
    _closeButton->setAutoRaise(true);
    _closeButton->setToolTip(shelfText(area, "close"));
    _closeButton->setAccessibleName(shelfText(area, "close"));
    connect(_closeButton, &QToolButton::clicked, this, [this] { _close(); });
    titleRow->addWidget(_closeButton);
    outer->addLayout(titleRow);

    auto* scroll = new QScrollArea(this);
    _scroll = scroll;
    scroll->setObjectName(QStringLiteral("shelf-editor-body"));
    // No Tab stop of its own: Tab reaches its fields and buttons, and it scrolls to the focused one.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The body follows the viewport's width as far as its minimum allows. With the horizontal bar
    // off, the rows have to wrap or cut their text to fit.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 4, 4, 4);
    layout->setSpacing(12);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto* fields = new QWidget(body);
    // The two fields have fixed widths, 390 and 300, so they need at least 690 pixels side by side
    // and wrap in a narrower body. That makes the body's height depend on its width, which place()
    // has to allow for.
    auto* flow = new OpacFlowLayout(fields, 12, 12);
    flow->setContentsMargins(0, 0, 0, 0);
    _name = new OpacTextField(shelfText(area, "shelfName"), fields);
    _name->setObjectName(QStringLiteral("shelf-editor-name"));
    _name->setText(_initialName);
    _name->setFixedWidth(390);
    // Connected after setText(), so that filling the field does not call render() while the
    // widgets it writes to, such as _status and _saveButton, are still to be made.
    connect(_name, &QLineEdit::textChanged, this, [this] { render(); });
    // Enter starts a save without a check here, because _save() returns at once when canSave()
    // refuses.
    connect(_name, &QLineEdit::returnPressed, this,
            [this] { opacLaunch(_save(), QStringLiteral("Reading list save")); });
    flow->addWidget(_name);
    _status = new OpacSelectField(fields);
    _status->setObjectName(QStringLiteral("shelf-editor-status"));
    _status->setFixedWidth(300);
    _status->setDecoration({shelfText(area, "readingStatus"), {}, false, {}});
    QList<OpacSelectItem> choices;
    for (const QString& value : readingListStatuses())
        choices.push_back({value, readingListStatusText(opacLanguageOf(area), readingListStatusJson(value))});
    _status->setItems(choices);
    _status->setValue(_readingStatus);
    _status->setMenuColor(opacSelectMenuSurface(area));
    _status->setMenuBorderRadius(opacSelectMenuBorderRadius);
    _status->setMenuMaxHeight(opacSelectMenuMaxHeight(area));
    connect(_status, &OpacSelectField::changed, this, [this](const QVariant& value) {
        _readingStatus = value.toString();
        // The owner's value follows the choice, so that a later reset is a change the field takes.
        _status->setValue(value);
        render();
    });
    flow->addWidget(_status);
    layout->addWidget(fields);

    const QString lang = opacLanguageOf(area);
    _errorNotice = new OpacInlineNotice(lang, body);
    _errorNotice->setObjectName(QStringLiteral("shelf-editor-error"));
    // Visibility follows _error, so a dismissal clears the value. Hiding the widget alone would
    // last until the next render().
    connect(_errorNotice, &OpacInlineNotice::dismissed, this, [this] {
        _error.reset();
        render();
    });
    layout->addWidget(_errorNotice);
    _successNotice = new OpacInlineNotice(lang, body);
    _successNotice->setObjectName(QStringLiteral("shelf-editor-notice"));
    connect(_successNotice, &OpacInlineNotice::dismissed, this, [this] {
        _notice.reset();
        render();
    });
    layout->addWidget(_successNotice);

    auto* headingRow = new QHBoxLayout();
    headingRow->setSpacing(10);
    _heading = new QLabel(body);
    _heading->setObjectName(QStringLiteral("shelf-editor-heading"));
    _heading->setTextFormat(Qt::PlainText);
    QFont headingFont = _heading->font();
    headingFont.setPixelSize(16);
    headingFont.setWeight(QFont::DemiBold);
    _heading->setFont(headingFont);
    headingRow->addWidget(_heading);
    _headingSpinner = new OpacProgressCircle(16, body);
    _headingSpinner->setObjectName(QStringLiteral("shelf-editor-loading"));
    headingRow->addWidget(_headingSpinner);
    headingRow->addStretch(1);
    layout->addLayout(headingRow);
    auto* divider = new QFrame(body);
    divider->setObjectName(QStringLiteral("shelf-editor-divider"));
    divider->setFixedHeight(1);
    layout->addWidget(divider);

    _itemsBox = new QWidget(body);
    _itemsLayout = new QVBoxLayout(_itemsBox);
    _itemsLayout->setContentsMargins(0, 0, 0, 0);
    _itemsLayout->setSpacing(8);
    layout->addWidget(_itemsBox);

    _paging = new QWidget(body);
    _paging->setObjectName(QStringLiteral("shelf-editor-paging"));
    auto* pagingRow = new QHBoxLayout(_paging);
    pagingRow->setContentsMargins(0, 0, 0, 0);
    pagingRow->addStretch(1);
    _previous = pagestyle::iconButton(_paging, QStringLiteral("shelf-editor-previous"),
                                      OpacGlyph::ChevronLeft, shelfText(area, "previousPage"));
    // The page number is not checked here. render() keeps this button disabled on page 1 and the
    // next button on the last page, and both while a page loads.
    connect(_previous, &QToolButton::clicked, this, [this] { _loadItems(_page - 1); });
    _pageText = new QLabel(_paging);
    _pageText->setObjectName(QStringLiteral("shelf-editor-page"));
    _next = pagestyle::iconButton(_paging, QStringLiteral("shelf-editor-next"), OpacGlyph::ChevronRight,
                                  shelfText(area, "nextPage"));
    connect(_next, &QToolButton::clicked, this, [this] { _loadItems(_page + 1); });
    pagingRow->addWidget(_previous);
    pagingRow->addWidget(_pageText);
    pagingRow->addWidget(_next);
    layout->addWidget(_paging);
    layout->addStretch(1);

    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    _cancel = new QPushButton(shelfText(area, "cancel"), this);
    _cancel->setObjectName(QStringLiteral("shelf-editor-cancel"));
    opacFollowThemeStyle(_cancel, [this] { return opacTextButtonStyle(this); });
    connect(_cancel, &QPushButton::clicked, this, [this] { _close(); });
    _saveButton = new QPushButton(this);
    _saveButton->setObjectName(QStringLiteral("shelf-editor-save"));
    opacFollowThemeStyle(_saveButton, [this] { return opacFilledButtonStyle(this); });
    opacSetThemedIcon(
        _saveButton, kSaveGlyph, [this] { return opacSchemeOf(this).onPrimary; }, 18);
    _saveSpinner = new OpacButtonSpinner(_saveButton, 16);
    connect(_saveButton, &QPushButton::clicked, this,
            [this] { opacLaunch(_save(), QStringLiteral("Reading list save")); });
    for (QPushButton* button : {_cancel, _saveButton}) {
        // Enter belongs to the name field, never to a default button.
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setCursor(Qt::PointingHandCursor);
    }
    actions->addWidget(_cancel);
    actions->addWidget(_saveButton);
    outer->addLayout(actions);

    if (area) {
        // The dialog is not in a layout of the area, so it has to watch the area's resizes and
        // place itself again.
        area->installEventFilter(this);
        OpacModalBarrier* barrier = installBarrier(area);
        barrier->setObjectName(QStringLiteral("shelf-editor-overlay"));
        barrier->setAccessibleName(OpacStrings::get(lang, QStringLiteral("dismissBarrierLabel")));
        barrier->setDimOpacity(0.55);
        barrier->setBackdropBlur(4);
    }
    gCurrent = this;
    // The first render() must come after the last widget is made, since it writes to them without
    // null checks.
    render();
    renderItems();
    // Loading starts with construction, not with showing. The loading state is set before the
    // request is launched, so the first picture already has the spinner.
    _loadItems(1);
}

// Null when no dialog was made, when the last one has been deleted, and when it or a widget it
// lies in is hidden.
ShelfEditorDialog* ShelfEditorDialog::current() {
    return gCurrent && gCurrent->isVisible() ? gCurrent.data() : nullptr;
}

// Resizes are watched, not consumed: the event goes on to the base class, and the area still
// handles it.
bool ShelfEditorDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _area && event->type() == QEvent::Resize)
        place();
    return OpacBarrierDialog::eventFilter(watched, event);
}

// Sizes the dialog to its content within the inset and centres it. It runs on showing, when the
// area is resized and after the titles change, and does nothing once the area is gone.
void ShelfEditorDialog::place() {
    if (!_area)
        return;
    const QRect area = _area->rect().adjusted(kInset, kInset, -kInset, -kInset);
    const int width = qMin(area.width(), kBodyWidth + 48);
    // As high as its content wants (the scrolling body at its full height), up to the inset.
    // The layout has no height for a width when none of its rows has one (it answers -1 then).
    const int total = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                    : layout()->totalSizeHint().height();
    // What surrounds the body: title row, buttons, margins and gaps. The scroll area's own hint is
    // taken out because Qt caps it, and the body's real height is put in its place below.
    const int chrome = total - _scroll->sizeHint().height();
    // The body at the width it gets: its size hint alone leaves out the lines that its wrapping
    // fields and titles take at that width, and the titles below them stayed hidden.
    // Measured beside the scroll bar: once shown (while the titles load) it keeps the body that much
    // narrower, its fields wrap, and the body would again want more than it was given.
    const QMargins margins = layout()->contentsMargins();
    // At the full width of 868 this is 868 - 48 = 820, less the scroll bar; with a bar of 14
    // pixels, the body is measured at 806.
    const int bodyWidth = width - margins.left() - margins.right() -
                          _scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, _scroll);
    QWidget* body = _scroll->widget();
    // Without a height for a width this is -1, and the qMax below then falls back on the size
    // hint.
    const int bodyHeight = body->hasHeightForWidth() ? body->heightForWidth(bodyWidth) : -1;
    const int wanted = chrome + qMax(bodyHeight, body->sizeHint().height()) + 8;
    // At least 320 high, but the area has the last word. A wanted height of 228 becomes 320, and
    // in an area with 300 left it becomes 300.
    const int height = qMin(area.height(), qMax(wanted, 320));
    // QRect::center() rounds down from an inclusive right edge, hence the + 1. In an area 1000
    // wide the inset rectangle runs from 20 to 979 and its centre is 499; 499 - 434 + 1 = 66
    // leaves 66 pixels on both sides of a dialog 868 wide.
    setGeometry(QRect(area.center().x() - width / 2 + 1, area.center().y() - height / 2 + 1, width, height));
    // As a child widget the dialog is stacked among its siblings, so it is brought to the front
    // whenever it is placed.
    raise();
}

void ShelfEditorDialog::showEvent(QShowEvent* event) {
    OpacBarrierDialog::showEvent(event);
    place();
    // A QLineEdit reached by Tab selects its whole text; with this reason the name is left
    // unselected, so the first key typed does not replace it.
    _name->setFocus(Qt::OtherFocusReason);
    if (!opacAnimationsEnabled())
        return;
    // The entrance: dialog and barrier fade in together.
    auto* effect = new QGraphicsOpacityEffect(this);
    // The dialog owns the effect, so setting a null effect when the fade finishes also deletes it.
    setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", this);
    fade->setDuration(kEntranceMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    // Held weakly, because the barrier may be deleted while the fade is still running.
    QPointer<OpacModalBarrier> shade = barrier();
    connect(fade, &QPropertyAnimation::valueChanged, this, [shade](const QVariant& value) {
        if (shade)
            shade->setShownFraction(value.toReal());
    });
    // The effect goes once the fade ends: an opacity effect draws its widget through a pixmap.
    connect(fade, &QPropertyAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Covers the two form fields. Removed titles do not count as unsaved, since they are already gone
// on the server; _itemsChanged records them.
bool ShelfEditorDialog::isDirty() const {
    return shelfEditorHasChanges(_name->text(), _initialName, _readingStatus, _initialStatus);
}

// The one condition for saving, read both by render() for the button and by _save() itself, as
// Enter bypasses the button. A name of nothing but spaces is refused, and so is a list without an
// id, which could not be named in the request's path.
bool ShelfEditorDialog::canSave() const {
    return isDirty() && !_name->text().trimmed().isEmpty() && !busy() && !_shelfId.isEmpty();
}

// Stricter than _close(): unsaved edits hold the dialog open here, while the Close and Cancel
// buttons drop them.
bool ShelfEditorDialog::allowsOutsideClose() const {
    return !busy() && !isDirty();
}

// Allowed only when nothing is unsaved and nothing runs; answers as Close would, so that the counts
// on the page beneath follow the titles removed meanwhile.
void ShelfEditorDialog::closeFromOutside() {
    done(_itemsChanged ? QDialog::Accepted : QDialog::Rejected);
}

// Cancel also answers Accepted once a title was removed, because cancelling does not bring that
// title back and the caller's page is out of date.
void ShelfEditorDialog::_close() {
    if (!busy())
        done(_itemsChanged ? QDialog::Accepted : QDialog::Rejected);
}

// Writes the current state to the widgets that exist and does not rebuild the rows, which makes it
// cheap enough to run at each change of the name. Code that changes the state has to call it, or
// renderItems(), for the change to show.
void ShelfEditorDialog::render() {
    const QString lang = opacLanguageOf(_area);
    _closeButton->setEnabled(!busy());
    _cancel->setEnabled(!busy());
    _name->setEnabled(!busy());
    _status->setEnabled(!busy());
    // _readingStatus is the value that isDirty() and _save() read, so the field is brought back to
    // it if they differ.
    if (_status->currentValue().toString() != _readingStatus)
        _status->setValue(_readingStatus);
    _saveButton->setEnabled(canSave());
    _saveButton->setText(
        OpacStrings::get(lang, _saving ? QStringLiteral("saving") : QStringLiteral("saveSettings")));
    _saveSpinner->setBusy(_saving, opacSchemeOf(this).onPrimary);
    _errorNotice->setVisible(_error.has_value());
    // The optional may be read only when it holds a value, so a hidden notice keeps its last text.
    if (_error)
        _errorNotice->setNotice(*_error, true);
    _successNotice->setVisible(_notice.has_value());
    if (_notice)
        _successNotice->setNotice(*_notice, false);
    // The total that came with the last page read, not the number of rows shown. After a removal
    // it changes when the page has been loaded again.
    _heading->setText(
        QStringLiteral("%1 (%2)").arg(OpacStrings::get(lang, QStringLiteral("itemsLabel"))).arg(_total));
    _headingSpinner->setVisible(_loading);
    _paging->setVisible(_lastPage > 1);
    _previous->setEnabled(!_loading && _page > 1);
    _next->setEnabled(!_loading && _page < _lastPage);
    _pageText->setText(QStringLiteral("%1 / %2").arg(_page).arg(_lastPage));
    // Links and remove buttons follow the busy state without being built again.
    for (QAbstractButton* button : _itemsBox->findChildren<QAbstractButton*>()) {
        if (button->property("shelfItemControl").toBool())
            button->setEnabled(!busy() && !button->property("catalogId").toString().isEmpty());
    }
}

// Rebuilds the rows from _items, _loading and _error. The order of the cases matters: loading
// hides an earlier error, and the spinner, Retry and the empty text appear only when there are no
// titles, so a failed request for another page leaves the present rows in place.
void ShelfEditorDialog::renderItems() {
    opacClearLayout(_itemsLayout);
    const QString lang = opacLanguageOf(_area);
    if (_items.empty() && _loading) {
        auto* spinner = new OpacProgressCircle(32, _itemsBox);
        spinner->setObjectName(QStringLiteral("shelf-editor-items-loading"));
        _itemsLayout->addWidget(spinner, 0, Qt::AlignCenter);
    } else if (_items.empty() && _error) {
        auto* retry = new QPushButton(OpacStrings::get(lang, QStringLiteral("retry")), _itemsBox);
        retry->setObjectName(QStringLiteral("shelf-editor-retry"));
        opacSetThemedIcon(
            retry, OpacGlyph::Refresh, [this] { return opacSchemeOf(this).primary; }, 18);
        opacFollowThemeStyle(retry, [this] {
            const OpacColorScheme scheme = opacSchemeOf(this);
            return QStringLiteral(
                       "QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                       " border-radius: 18px; min-height: 20px; padding: 7px 16px; font-weight: 600; }")
                .arg(scheme.primary.name(), scheme.fieldBorder.name());
        });
        // Asks for _page again, which a failed request leaves as it was.
        connect(retry, &QPushButton::clicked, this, [this] { _loadItems(_page); });
        _itemsLayout->addWidget(retry, 0, Qt::AlignCenter);
    } else if (_items.empty()) {
        auto* none = new QLabel(OpacStrings::get(lang, QStringLiteral("noBooks")), _itemsBox);
        none->setObjectName(QStringLiteral("shelf-editor-empty"));
        none->setTextFormat(Qt::PlainText);
        none->setAlignment(Qt::AlignCenter);
        none->setWordWrap(true);
        opacFollowThemeStyle(none, [this] {
            return QStringLiteral("color: %1; padding: 24px 0;").arg(opacSchemeOf(this).mutedText.name());
        });
        _itemsLayout->addWidget(none);
    } else {
        for (const Json& item : _items)
            _itemsLayout->addWidget(titleCard(item));
    }
    // Comes after the rows are built, so that the new links and buttons get their enabled state.
    render();
    // The height follows the titles once they are laid out.
    if (isVisible())
        QTimer::singleShot(0, this, [this] { place(); });
}

// Builds one row: cover, title link, and either Remove or a spinner. Its controls are enabled or
// disabled later by render(), through the properties set here.
QWidget* ShelfEditorDialog::titleCard(const Json& item) {
    const QString lang = opacLanguageOf(_area);
    const QString catalogId = shelfItemCatalogId(item);
    auto* card = new QFrame(_itemsBox);
    card->setObjectName(QStringLiteral("shelf-item-") + catalogId);
    card->setProperty("opacCard", true);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(10, 8, 12, 8);
    row->setSpacing(12);
    // Accepts either spelling of the key; coverUrl is read when cover_url is null.
    const Json& cover = jsonMember(item, "cover_url").is_null() ? jsonMember(item, "coverUrl")
                                                                : jsonMember(item, "cover_url");
    row->addWidget(new OpacCoverThumbnail(cover, card));
    auto* link = new TitleLink(opacOutsideText(jsonText(item, "title")), card);
    link->setObjectName(QStringLiteral("shelf-catalog-link-") + catalogId);
    link->setProperty("shelfItemControl", true);
    link->setProperty("catalogId", catalogId);
    // The lambda holds its own copy, because `item` refers into _items, which the next load
    // replaces.
    connect(link, &QPushButton::clicked, this, [this, item] { _openCatalogItem(item); });
    row->addWidget(link, 1);
    // The row being removed has a spinner in place of its button. The choice is made while the row
    // is built, so a change of _removingCatalogId needs renderItems(); render() alone would not
    // swap them.
    if (_removingCatalogId && *_removingCatalogId == catalogId && !catalogId.isEmpty()) {
        auto* spinner = new OpacProgressCircle(20, card);
        spinner->setObjectName(QStringLiteral("shelf-remove-busy-") + catalogId);
        row->addWidget(spinner);
    } else if (!catalogId.isEmpty()) {
        // Without a catalogue id there is nothing to name in the removal's path.
        auto* remove = new QPushButton(OpacStrings::get(lang, QStringLiteral("remove")), card);
        remove->setObjectName(QStringLiteral("shelf-remove-") + catalogId);
        remove->setProperty("shelfItemControl", true);
        remove->setProperty("catalogId", catalogId);
        remove->setCursor(Qt::PointingHandCursor);
        opacFollowThemeStyle(remove, [this] {
            const OpacColorScheme scheme = opacSchemeOf(this);
            return QStringLiteral(
                       "QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                       " border-radius: 16px; min-height: 20px; padding: 5px 14px; font-weight: 600; }"
                       "QPushButton:disabled { color: %3; border-color: %3; }")
                .arg(scheme.primary.name(), scheme.fieldBorder.name(),
                     opacWithAlpha(scheme.onSurface, 0.38).name(QColor::HexArgb));
        });
        connect(remove, &QPushButton::clicked, this,
                [this, item] { opacLaunch(_remove(item), QStringLiteral("Reading list item removal")); });
        row->addWidget(remove);
    }
    return card;
}

// Sets the loading state and clears old messages before the request goes out. With no titles yet
// the rows are rebuilt to show the large spinner; otherwise the old titles stay and the small
// spinner by the heading shows the loading.
void ShelfEditorDialog::_loadItems(int page) {
    _loading = true;
    _error.reset();
    _notice.reset();
    if (_items.empty())
        renderItems();
    else
        render();
    opacLaunch(loadItems(page), QStringLiteral("Reading list items"));
}

// Fetches one page and replaces the titles with it. It clears _loading but does not set it: the
// caller does that first, as _loadItems() and _remove() do.
QCoro::Task<> ShelfEditorDialog::loadItems(int page) {
    // Taken before the wait, together with copies of the id, the language and the client. After
    // the wait, members are reached through `self` once it is known not to be null.
    QPointer<ShelfEditorDialog> self(this);
    OpacApi* client = api;
    const QString id = _shelfId;
    const QString lang = opacLanguageOf(_area);
    std::optional<Json> reply;
    try {
        reply = co_await client->get(opacShelfItemsPagePath(id, page, 50));
    } catch (const std::exception& error) {
        // C++ does not allow co_await in a catch handler, so the report is launched on its own,
        // and the empty `reply` carries the failure past the try block.
        opacLaunch(OpacDiagnostics::error(QStringLiteral("Reading list items shelf_id=") + id, error),
                   QStringLiteral("Reading list items"));
    }
    if (!self)
        co_return;
    self->_loading = false;
    if (!reply) {
        // Titles, page and total keep their old values here, so what is shown still fits together
        // under the error.
        self->_error = OpacStrings::get(lang, QStringLiteral("shelfActionFailed"));
        self->renderItems();
        co_return;
    }
    const ShelfItemsPage shown = readShelfItemsPage(*reply, page);
    self->_items = shown.items;
    self->_page = shown.page;
    self->_lastPage = shown.lastPage;
    self->_total = shown.total;
    self->renderItems();
    opacLaunch(OpacDiagnostics::log(QStringLiteral("Reading list items loaded shelf_id=%1 page=%2 count=%3")
                                        .arg(id)
                                        .arg(shown.page)
                                        .arg(shown.items.size())),
               QStringLiteral("Reading list items"));
}

// Sends the form and closes the dialog on success. On failure it stays open with the edits kept,
// so the user can try again.
QCoro::Task<> ShelfEditorDialog::_save() {
    if (!canSave())
        co_return;
    // Set and drawn before the first wait, so that the button shows the save running from the
    // start.
    _saving = true;
    _error.reset();
    _notice.reset();
    render();
    const QString id = _shelfId;
    const QString lang = opacLanguageOf(_area);
    // Built before the first wait, so the request carries the form as it was when the save began.
    // The name is trimmed, just as canSave() tested it.
    const Json body = shelfSaveBody(_name->text().trimmed(), _readingStatus, shelf);
    QPointer<ShelfEditorDialog> self(this);
    OpacApi* client = api;
    co_await OpacDiagnostics::log(QStringLiteral("Reading list save requested shelf_id=") + id);
    bool saved = false;
    try {
        // Uses locals alone, so the save still goes out if the dialog is deleted during the wait
        // for the log.
        co_await client->put(opacShelfPath(id), body);
        saved = true;
    } catch (const std::exception& error) {
        opacLaunch(OpacDiagnostics::error(QStringLiteral("Reading list save shelf_id=") + id, error),
                   QStringLiteral("Reading list save"));
    }
    // Acting on the result outside the try block keeps an exception thrown while closing from
    // being taken for a failed save.
    if (saved) {
        opacLaunch(OpacDiagnostics::log(QStringLiteral("Reading list save completed shelf_id=") + id),
                   QStringLiteral("Reading list save"));
        if (self)
            self->done(QDialog::Accepted);
        co_return;
    }
    if (!self)
        co_return;
    self->_saving = false;
    self->_error = OpacStrings::get(lang, QStringLiteral("shelfActionFailed"));
    self->render();
}

// Removes one title, then loads the page again. `item` is taken by value so that the coroutine
// owns it: renderItems() below clears the row whose button started the removal.
QCoro::Task<> ShelfEditorDialog::_remove(Json item) {
    if (busy())
        co_return;
    const QString catalogId = shelfItemCatalogId(item);
    if (catalogId.isEmpty())
        co_return;
    const QString id = _shelfId;
    const QString lang = opacLanguageOf(_area);
    _removingCatalogId = catalogId;
    _error.reset();
    _notice.reset();
    // A rebuild, not just render(), is needed for the row to change its button for the spinner.
    renderItems();
    QPointer<ShelfEditorDialog> self(this);
    OpacApi* client = api;
    opacLaunch(OpacDiagnostics::log(QStringLiteral("Reading list item removal requested shelf_id=") + id),
               QStringLiteral("Reading list item removal"));
    bool removed = false;
    try {
        co_await client->deleteRequest(opacShelfItemPath(id, catalogId));
        removed = true;
    } catch (const std::exception& error) {
        opacLaunch(OpacDiagnostics::error(QStringLiteral("Reading list item removal shelf_id=") + id, error),
                   QStringLiteral("Reading list item removal"));
    }
    if (!self)
        co_return;
    if (!removed) {
        self->_removingCatalogId.reset();
        self->_error = OpacStrings::get(lang, QStringLiteral("shelfActionFailed"));
        self->renderItems();
        co_return;
    }
    // Noted before the reload, so closing reports the change even if the reload fails.
    self->_itemsChanged = true;
    opacLaunch(OpacDiagnostics::log(QStringLiteral("Reading list item removal completed shelf_id=") + id),
               QStringLiteral("Reading list item removal"));
    // _items still includes the removed title, so a size of 1 means the page is now empty.
    // Removing the last title of page 3 loads page 2; on page 1 the target stays 1 and the list
    // may come back empty.
    const int target = self->_items.size() == 1 && self->_page > 1 ? self->_page - 1 : self->_page;
    // Repeats the preparation of _loadItems(), which launches its load without waiting. Here the
    // load is awaited, so that the row keeps its spinner until the new titles have arrived.
    self->_loading = true;
    self->_error.reset();
    self->_notice.reset();
    self->render();
    co_await self->loadItems(target);
    if (!self)
        co_return;
    // loadItems() drew the rows while this was still set, hence the rebuild at the end. The notice
    // is set after the load; if the load failed, its error stays beside the notice, since the
    // removal itself succeeded.
    self->_removingCatalogId.reset();
    self->_notice = OpacStrings::get(lang, QStringLiteral("shelfItemRemoved"));
    self->renderItems();
}

// Opens the title's page and leaves this dialog open beneath it. The checks repeat what render()
// does by disabling the link.
void ShelfEditorDialog::_openCatalogItem(const Json& item) {
    if (busy())
        return;
    const QString catalogId = shelfItemCatalogId(item);
    if (catalogId.isEmpty())
        return;
    opacLaunch(
        OpacDiagnostics::log(
            QStringLiteral("Reading list catalog opened shelf_id=%1 catalog_id=%2").arg(_shelfId, catalogId)),
        QStringLiteral("Reading list catalog"));
    openCatalogTitle(this, api, catalogId);
}

// The page that `context` belongs to becomes the dialog's area: its parent, what the barrier
// covers and the size that place() follows. `shelf` comes by value, so the coroutine owns it until
// it is moved into the dialog.
QCoro::Task<bool> editOpacReadingList(QWidget* context, OpacApi* api, Json shelf) {
    co_return co_await opacAwaitDialog(
        new ShelfEditorDialog(api, std::move(shelf), opacRoutePageOf(context)));
}

} // namespace opac
