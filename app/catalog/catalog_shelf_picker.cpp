/*
 * Shows a member's reading lists one page at a time as radio buttons and moves a title to the one
 * picked. The state is held in _page, _items, the loading and failure flags and _savingShelfId;
 * render() copies it to the widgets, while renderChoices() rebuilds the rows from _items. _load()
 * numbers each request and starts the coroutine load(), which drops its answer once a later number
 * exists. A click leads to _select(), which keeps the picker busy until onSelect answers. Both
 * coroutines watch the picker through a QPointer, as it deletes itself on closing.
 */
#include "catalog/catalog_shelf_picker.h"

#include "catalog/reading_list_logic.h"
#include "core/opac_api.h"
#include "core/opac_display.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "widgets/opac_clear_layout.h"
#include "widgets/opac_confirmation_dialog.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_progress_circle.h"
#include "widgets/opac_select_field.h"
#include "widgets/opac_theme.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegion>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace opac {

namespace {

constexpr OpacGlyph kPlaylistAdd = OpacGlyph(0xe03b);

// Set by each constructor, so a newer picker replaces an older one; the QPointer turns null by
// itself when its picker is destroyed.
QPointer<CatalogShelfPicker> gCurrent;

// A load failure counts as "unavailable" when the reply could not be read as JSON or its paging did
// not match the request; anything else (network, a refusal, a reply of the wrong shape) is generic.
bool isFormatFailure(std::exception_ptr failure) {
    // An exception_ptr cannot be asked for its type, so it is thrown again and sorted by the
    // handlers. It must not be null; load() calls this only after its catch block has stored a
    // failure.
    try {
        std::rethrow_exception(failure);
    } catch (const OpacFormatException& error) {
        return error.kind() == OpacFormatException::Kind::UnreadableJson ||
               error.kind() == OpacFormatException::Kind::Paging;
    } catch (...) {
        return false;
    }
}

// A choice whose name is cut to the row's width with an ellipsis (the whole name in its tooltip and
// for assistive technology). A radio button asks for its whole text's width: a long name made the
// list wider than its window, and moving the focus after a pick scrolled it sideways.
class ShelfChoice : public QRadioButton {
public:
    ShelfChoice(const QString& name, QWidget* parent)
        : QRadioButton(parent), _shown(opacOutsideButtonText(name)) {
        // Ignored makes the layout disregard the width the text asks for, so the row decides it;
        // together with the zero minimum width below, a long name cannot widen the list.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setToolTip(pagestyle::plainToolTip(opacOutsideText(name)));
        setAccessibleName(opacOutsideText(name));
        setText(_shown);
    }
    QSize minimumSizeHint() const override { return {0, QRadioButton::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QRadioButton::resizeEvent(event);
        QStyleOptionButton option;
        initStyleOption(&option);
        // The room is what the style leaves for the label beside the round indicator, so it has to
        // be asked for again at each new size.
        const int room = style()->subElementRect(QStyle::SE_RadioButtonContents, &option, this).width();
        // Cuts from _shown, not from text(), which may already be shortened: a row that grows
        // wider gets its letters back. TextShowMnemonic makes the measuring treat "&" as the
        // button will draw it.
        setText(fontMetrics().elidedText(_shown, Qt::ElideRight, qMax(0, room), Qt::TextShowMnemonic));
    }

private:
    // The whole button text, kept because setText() replaces the visible one with the cut one.
    const QString _shown;
};

} // namespace

// Builds all the views once; later changes come from render() and renderChoices(). The first load
// starts at the very end, because both of those use nearly every widget made here.
CatalogShelfPicker::CatalogShelfPicker(LoadChoices loadChoices, OnSelect onSelect,
                                       std::function<void()> onOpenReadingLists, QWidget* parent)
    : OpacBarrierDialog(parent), loadChoices(std::move(loadChoices)), onSelect(std::move(onSelect)),
      onOpenReadingLists(std::move(onOpenReadingLists)) {
    setObjectName(QStringLiteral("catalog-shelf-picker"));
    // Closing destroys the picker, even while a load or a save is still waiting; this is why the
    // coroutines test their QPointer before touching a member.
    setAttribute(Qt::WA_DeleteOnClose);
    // Lets font and palette pass from the parent into this dialog, which as a window of its own
    // would not inherit them.
    setAttribute(Qt::WA_WindowPropagation);
    setModal(false); // the barrier stands in for modality
    // Drawn over the window like its other dialogs: no frame of the window manager's, rounded corners.
    setWindowFlag(Qt::FramelessWindowHint);
    const QString lang = opacLanguageOf(parent);
    if (parent) {
        setLayoutDirection(parent->layoutDirection());
        setLocale(parent->locale());
        // render() later asks the dialog itself for its language, so the parent's is set on it
        // here.
        opacSetLanguageOn(this, lang);
    }
    const auto text = [&](const char* key) { return OpacStrings::get(lang, QString::fromLatin1(key)); };
    setWindowTitle(text("saveToShelf"));
    opacFollowThemeStyle(this, [this] {
        return QStringLiteral("QDialog#catalog-shelf-picker { background: %1; border-radius: 18px; }")
            .arg(opacSelectMenuSurface(this).name());
    });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _content = new QWidget(this);
    _content->setObjectName(QStringLiteral("catalog-shelf-picker-content"));
    outer->addWidget(_content);
    auto* layout = new QVBoxLayout(_content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    auto* titleRow = new QHBoxLayout();
    auto* title = new QLabel(text("saveToShelf"), _content);
    title->setObjectName(QStringLiteral("catalog-shelf-picker-title"));
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    titleRow->addWidget(title, 1);
    _close = pagestyle::iconButton(_content, QStringLiteral("catalog-shelf-picker-close"), OpacGlyph::Close,
                                   text("close"));
    // render() also disables this button while a choice is being saved; the test here keeps the
    // same rule at the moment of the click.
    connect(_close, &QToolButton::clicked, this, [this] {
        if (!busy())
            QDialog::reject();
    });
    titleRow->addWidget(_close);
    layout->addLayout(titleRow);

    _progress = new QProgressBar(_content);
    _progress->setObjectName(QStringLiteral("catalog-shelf-picker-progress"));
    // A range of 0 to 0 is Qt's busy indicator: it moves without showing a share of the work done.
    _progress->setRange(0, 0);
    _progress->setTextVisible(false);
    _progress->setFixedHeight(4);
    layout->addWidget(_progress);

    // The order in which the views are added matters: spinner 0, failure 1, list 2, empty 3.
    // render() reaches the list by its index 2, since its scroll area is not kept in a member.
    _body = new QStackedLayout();
    _spinnerView = new QWidget(_content);
    auto* spinnerLayout = new QVBoxLayout(_spinnerView);
    spinnerLayout->addWidget(new OpacProgressCircle(32, _spinnerView), 0, Qt::AlignCenter);
    _body->addWidget(_spinnerView);

    _failedView = new QWidget(_content);
    auto* failedLayout = new QVBoxLayout(_failedView);
    failedLayout->addStretch(1);
    _failedText = new QLabel(_failedView);
    _failedText->setObjectName(QStringLiteral("catalog-shelf-picker-error"));
    _failedText->setTextFormat(Qt::PlainText);
    _failedText->setAlignment(Qt::AlignCenter);
    _failedText->setWordWrap(true);
    failedLayout->addWidget(_failedText);
    auto* retry = new QPushButton(text("retry"), _failedView);
    retry->setObjectName(QStringLiteral("catalog-shelf-picker-retry"));
    opacSetThemedIcon(
        retry, OpacGlyph::Refresh, [retry] { return opacSchemeOf(retry).primary; }, 18);
    opacFollowThemeStyle(retry, [retry] { return opacTextButtonStyle(retry); });
    connect(retry, &QPushButton::clicked, this, [this] {
        // Retry starts over at the first page, whichever page failed.
        _page = 1;
        _load();
    });
    failedLayout->addWidget(retry, 0, Qt::AlignHCenter);
    failedLayout->addStretch(1);
    _body->addWidget(_failedView);

    auto* scroll = new QScrollArea(_content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No Tab stop of its own: Tab and the arrows reach each list, and it scrolls to the focused one.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    // The list lies on the dialog's own surface, untinted.
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    _listView = new QWidget(scroll);
    _listView->setAutoFillBackground(false);
    _listLayout = new QVBoxLayout(_listView);
    _listLayout->setContentsMargins(0, 0, 0, 0);
    _listLayout->setSpacing(0);
    scroll->setWidget(_listView);
    _body->addWidget(scroll);
    _group = new QButtonGroup(this);
    // buttonClicked comes from a user's click and not from setChecked(), so the marks set by
    // renderChoices() do not start a save.
    connect(_group, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* button) {
        const QString id = button->property("shelfId").toString();
        // The choices are disabled during the save and lose the focus; the id remembered here lets
        // focusShelfChoice() give it back to the same row.
        _focusShelfId = id;
        for (const Json& list : _items) {
            if (jsonText(list, "id") == id) {
                // _select() takes its list by value, so it keeps its own copy when _items is
                // replaced or changed while it waits.
                opacLaunch(_select(list), QStringLiteral("Catalog reading list assignment"));
                return;
            }
        }
    });

    _emptyView = new QWidget(_content);
    auto* emptyLayout = new QVBoxLayout(_emptyView);
    emptyLayout->setSpacing(10);
    emptyLayout->addStretch(1);
    auto* icon = new QLabel(_emptyView);
    icon->setAlignment(Qt::AlignCenter);
    opacSetThemedPixmap(
        icon, kPlaylistAdd, [icon] { return opacSchemeOf(icon).primary; }, 44);
    emptyLayout->addWidget(icon);
    auto* none = new QLabel(text("noShelves"), _emptyView);
    none->setObjectName(QStringLiteral("catalog-shelf-picker-empty"));
    none->setTextFormat(Qt::PlainText);
    none->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(none);
    auto* open = new QPushButton(text("readingLists"), _emptyView);
    open->setObjectName(QStringLiteral("catalog-shelf-empty-open-reading-lists"));
    open->setCursor(Qt::PointingHandCursor);
    opacSetThemedIcon(
        open, pagestyle::kBookmarks, [open] { return opacSchemeOf(open).onPrimary; }, 18);
    opacFollowThemeStyle(open, [open] { return opacFilledButtonStyle(open); });
    connect(open, &QPushButton::clicked, this, [this] { _openReadingLists(); });
    emptyLayout->addWidget(open, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    _body->addWidget(_emptyView);
    layout->addLayout(_body, 1);

    _paging = new QWidget(_content);
    _paging->setObjectName(QStringLiteral("catalog-shelf-picker-paging"));
    auto* pagingRow = new QHBoxLayout(_paging);
    pagingRow->setContentsMargins(0, 0, 0, 0);
    pagingRow->addStretch(1);
    _previous = pagestyle::iconButton(_paging, QStringLiteral("catalog-shelf-picker-previous"),
                                      OpacGlyph::ChevronLeft, text("previousPage"));
    connect(_previous, &QToolButton::clicked, this, [this] {
        // No lower bound is tested here: render() enables this button only when _page is above 1,
        // and "next" only below _lastPage.
        --_page;
        _load();
    });
    _pageText = new QLabel(_paging);
    _pageText->setObjectName(QStringLiteral("catalog-shelf-picker-page"));
    _next = pagestyle::iconButton(_paging, QStringLiteral("catalog-shelf-picker-next"),
                                  OpacGlyph::ChevronRight, text("nextPage"));
    connect(_next, &QToolButton::clicked, this, [this] {
        ++_page;
        _load();
    });
    pagingRow->addWidget(_previous);
    pagingRow->addWidget(_pageText);
    pagingRow->addWidget(_next);
    pagingRow->addStretch(1);
    layout->addWidget(_paging);

    if (parent && parent->window())
        installBarrier(parent->window());
    // From here current() can find the picker, though it returns it only while it is visible.
    gCurrent = this;
    render();
    // A coroutine runs at once up to its first suspension, so an answer that is already there
    // would be drawn inside this call; it has to follow the building of the widgets.
    _load();
}

CatalogShelfPicker* CatalogShelfPicker::current() {
    return gCurrent && gCurrent->isVisible() ? gCurrent.data() : nullptr;
}

std::optional<QString> CatalogShelfPicker::selectedShelfId() const {
    return shelfChoicesSelectedId(_items);
}

void CatalogShelfPicker::showEvent(QShowEvent* event) {
    OpacBarrierDialog::showEvent(event);
    // Measured on showing rather than on construction, so the size follows the owner window as it
    // is by then.
    place();
}

void CatalogShelfPicker::resizeEvent(QResizeEvent* event) {
    OpacBarrierDialog::resizeEvent(event);
    // Cuts the window to the 18 pixel corners that the style sheet draws; a mask does not scale
    // with the widget, so each new size needs a new one.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 18, 18);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

// min(window - 32, 560) wide and min(window - 64, 600) high, over the middle of the window.
void CatalogShelfPicker::place() {
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner)
        return;
    const QRect area = owner->geometry();
    // A window of 1000 by 700 gives 560 by 600, one of 400 by 500 gives 368 by 436. The floors of
    // 240 and 200 win in a tiny window: 250 wide leaves 218, which becomes 240.
    const QSize size(qMax(240, qMin(area.width() - 32, 560)), qMax(200, qMin(area.height() - 64, 600)));
    resize(size);
    move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

void CatalogShelfPicker::loadPage(int page) {
    // Only the lower end is clamped here; a page past the end is corrected in load(), once the
    // answer tells the last page.
    _page = qMax(1, page);
    _load();
}

void CatalogShelfPicker::_load() {
    // The new number makes each earlier load stale, so of several quick page changes only the
    // latest may alter the picker. _items keeps the former page until the answer arrives, hidden
    // behind the spinner.
    const int serial = ++_requestSerial;
    _loading = true;
    _failed = false;
    _unavailable = false;
    render();
    opacLaunch(load(serial), QStringLiteral("Catalog reading lists"));
}

QCoro::Task<> CatalogShelfPicker::load(int serial) {
    QPointer<CatalogShelfPicker> self(this);
    // The callback and the page are copied into the coroutine, because the picker may be gone when
    // it resumes.
    const LoadChoices choices = loadChoices;
    int page = _page;
    std::optional<Json> reply;
    std::exception_ptr failure;
    try {
        Json answer = co_await choices(page);
        // A page past the end (lists deleted meanwhile): the last page, once.
        const std::int64_t last = shelfChoicesLastPage(answer);
        // Asking for page 5 when the answer says 3 is the last sets the page to 3 and asks again.
        // The second answer is taken as it comes, so shrinking lists cannot cause an endless loop.
        // The cast fits, as last is below an int.
        if (last < page) {
            page = int(last);
            if (self && serial == self->_requestSerial)
                self->_page = page;
            answer = co_await choices(page);
        }
        reply = std::move(answer);
    } catch (...) {
        failure = std::current_exception();
    }
    // The pointer is tested before the number, which is read through it. A stale load leaves
    // without clearing _loading, since that flag now belongs to the later request.
    if (!self || serial != self->_requestSerial)
        co_return;
    if (reply) {
        // An entry that is not an object becomes an empty one, so that reading the rows and
        // writing the mark in _select() meet objects throughout.
        Json items = Json::array();
        for (const Json& list : jsonList(*reply, "items"))
            items.push_back(list.is_object() ? list : Json::object());
        self->_items = std::move(items);
        self->_lastPage = shelfChoicesLastPage(*reply);
        self->renderChoices();
    } else {
        // _items and _lastPage stay as the last successful load left them, so the paging row
        // remains usable after a failure.
        self->_failed = true;
        self->_unavailable = isFormatFailure(failure);
    }
    self->_loading = false;
    self->render();
}

// Throws the rows away and builds them from _items, the saving mark and the remembered focus.
// Needed whenever the lists, the mark or the saving row change; render() alone only enables or
// disables existing rows.
void CatalogShelfPicker::renderChoices() {
    _listView->setObjectName(QStringLiteral("shelf-picker-list-%1").arg(_page));
    const std::optional<QString> selected = shelfChoicesSelectedId(_items);
    // The focused choice keeps the focus in the rows built again; a new page gives it to its first.
    if (auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        focused && _group->buttons().contains(focused))
        _focusShelfId = focused->property("shelfId").toString();
    if (_listView->isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason); // held by the dialog while its rows go
    // The old buttons leave the group before the layout is cleared, so later walks over the group
    // meet the new rows alone. buttons() returns a copy, which lets the loop remove members as it
    // goes.
    for (QAbstractButton* button : _group->buttons())
        _group->removeButton(button);
    opacClearLayout(_listLayout);
    // An exclusive group cannot show "nothing chosen": exclusivity goes while the marks are set.
    _group->setExclusive(false);
    ShelfChoice* firstChoice = nullptr;
    ShelfChoice* focusChoice = nullptr;
    for (const Json& list : _items) {
        const QString id = jsonText(list, "id");
        auto* row = new QWidget(_listView);
        row->setObjectName(QStringLiteral("shelf-choice-row-") + id);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 6, 4, 6);
        auto* choice = new ShelfChoice(jsonText(list, "name"), row);
        choice->setObjectName(QStringLiteral("shelf-choice-") + id);
        choice->setProperty("shelfId", id);
        choice->setChecked(selected && *selected == id);
        choice->setCursor(Qt::PointingHandCursor);
        choice->setEnabled(!busy());
        _group->addButton(choice);
        rowLayout->addWidget(choice, 1);
        // Without the test for empty, a row with an empty id would match the idle state and show a
        // spinner.
        if (!_savingShelfId.isEmpty() && _savingShelfId == id) {
            auto* spinner = new OpacProgressCircle(18, row);
            spinner->setObjectName(QStringLiteral("shelf-choice-saving-") + id);
            rowLayout->addWidget(spinner);
        }
        _listLayout->addWidget(row);
        if (!firstChoice)
            firstChoice = choice;
        if (!_focusShelfId.isEmpty() && _focusShelfId == id)
            focusChoice = choice;
    }
    _group->setExclusive(true);
    _listLayout->addStretch(1);
    // focusChoice serves here as a flag: the remembered row is on this page. If it is disabled by
    // a save, focusShelfChoice() leaves the id in place and a later render() tries again.
    if (focusChoice) {
        focusShelfChoice();
    } else {
        // The remembered list is not on this page, so it is forgotten; otherwise it could pull the
        // focus away when its page is shown later.
        _focusShelfId.clear();
        if (firstChoice && isVisible())
            firstChoice->setFocus(Qt::OtherFocusReason);
    }
}

// The focus goes to the remembered choice once it can take it (a choice is disabled while saving).
void CatalogShelfPicker::focusShelfChoice() {
    if (_focusShelfId.isEmpty() || !isVisible())
        return;
    for (QAbstractButton* choice : _group->buttons()) {
        if (choice->property("shelfId").toString() == _focusShelfId && choice->isEnabled()) {
            choice->setFocus(Qt::OtherFocusReason);
            // Cleared once used, so that later calls of render() do not take the focus back from
            // wherever the member has moved it.
            _focusShelfId.clear();
            return;
        }
    }
}

void CatalogShelfPicker::render() {
    const QString lang = opacLanguageOf(this);
    _close->setEnabled(!busy());
    _progress->setVisible(_loading);
    // The order of the tests decides: loading hides everything else, and a failure hides the lists
    // of an earlier page that _items still holds.
    if (_loading)
        _body->setCurrentWidget(_spinnerView);
    else if (_failed)
        _body->setCurrentWidget(_failedView);
    else if (!_items.empty())
        _body->setCurrentIndex(2);
    else
        _body->setCurrentWidget(_emptyView);
    _failedText->setText(OpacStrings::get(lang, _unavailable ? QStringLiteral("readingListsUnavailable")
                                                             : QStringLiteral("shelfActionFailed")));
    // The choices must be enabled before focusShelfChoice() runs, because it passes over disabled
    // ones.
    for (QAbstractButton* choice : _group->buttons())
        choice->setEnabled(!busy());
    focusShelfChoice();
    _paging->setVisible(_lastPage > 1);
    // On page 1 of 3 only "next" is enabled, on page 3 only "previous"; during a load or a save
    // neither is.
    _previous->setEnabled(!_loading && !busy() && _page > 1);
    _next->setEnabled(!_loading && !busy() && _page < _lastPage);
    _pageText->setText(opacFill(OpacStrings::get(lang, QStringLiteral("pageOf")),
                                {{QStringLiteral("page"), QString::number(_page)},
                                 {QStringLiteral("total"), QString::number(_lastPage)}}));
}

QCoro::Task<> CatalogShelfPicker::_select(Json list) {
    if (busy())
        co_return;
    const QString id = jsonText(list, "id");
    // Picking the list that already holds the title sends nothing; the rows are just drawn again
    // from _items.
    if (std::optional<QString> selected = shelfChoicesSelectedId(_items); selected && *selected == id) {
        renderChoices();
        co_return;
    }
    QPointer<CatalogShelfPicker> self(this);
    // A non-empty id is what busy() tests, so it has to be set before the two redraws that disable
    // the choices, paging and close button and add the spinner.
    _savingShelfId = id;
    renderChoices();
    render();
    const OnSelect select = onSelect;
    bool ok = false;
    std::exception_ptr failure;
    try {
        ok = co_await select(id, _content);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        // With A marked and B picked, success sets A to false and B to true. After a refusal or an
        // exception _items is untouched, and the redraw puts the mark back on A.
        if (ok) {
            for (Json& entry : self->_items)
                entry["contains_catalog"] = jsonText(entry, "id") == id;
        }
        // Cleared before the redraws, since the rows take their enabled state from busy() and a
        // disabled row could not get the focus back.
        self->_savingShelfId.clear();
        self->renderChoices();
        self->render();
    }
    // The busy state ends also when onSelect fails; its failure goes on to the caller.
    if (failure)
        std::rethrow_exception(failure);
}

void CatalogShelfPicker::_openReadingLists() {
    // Copied first because reject() closes the picker, which then deletes itself; the callback
    // runs after the dialog has closed.
    const std::function<void()> open = onOpenReadingLists;
    QDialog::reject();
    if (open)
        open();
}

} // namespace opac
