/*
 * Turns the reply of GET /library into a page of branch cards with the library calendar below.
 * _load moves the page through loading, failed and loaded and keeps the reply; render throws the
 * old body away and builds a new one for the present state, so no card is ever updated in place.
 * The first render waits for showEvent; after that a load, a retry or a theme switch renders
 * again. The calendar is the one widget that outlives a render, which is why it changes parents on
 * the way. Callbacks may run after their page or their load is out of date, so they check first.
 */
#include "services/library_page.h"

#include "core/opac_links.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "services/library_calendar_section.h"
#include "services/library_details_page.h"
#include "services/library_hours_status.h"
#include "services/library_page_parts.h"
#include "widgets/error_state.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_theme.h"
#include "widgets/opac_tile_grid.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace opac {

namespace {

// A field counts when its key is there and its value is not null.
bool present(const Json& library, const char* key) {
    // An empty text is not null, so it counts as present and its widget is still made.
    return !jsonMember(library, key).is_null();
}

// A wrapping row of widgets (the fact chips and the actions).
class FlowRow : public QWidget {
public:
    // Marks the row as one whose height follows its width, since a narrower row breaks into more
    // lines.
    FlowRow(int spacing, QWidget* parent) : QWidget(parent), _spacing(spacing) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Items stand in the order of adding. The row has no layout and positions them only in
    // resizeEvent, so they are added before it is shown; one added to a visible row would also
    // need its own show().
    void add(QWidget* item) {
        item->setParent(this);
        _items << item;
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    // The width is that of all items on one line, less the gap after the last: hints of 100 and 80
    // with spacing 8 give 196 - 8 = 188. The height is the one for the present width, or for that
    // single line while the row has no width.
    QSize sizeHint() const override {
        int w = 0;
        for (QWidget* item : _items)
            w += item->sizeHint().width() + _spacing;
        return {qMax(0, w - _spacing), heightForWidth(qMax(1, width() > 0 ? width() : w))};
    }
    // A minimum width of 0 lets the card shrink below its widest item; place() then cuts that item
    // down to the row.
    QSize minimumSizeHint() const override { return {0, heightForWidth(qMax(1, width()))}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place(event->size().width(), true);
    }

private:
    // Measures and positions with the same walk, so the height promised to the layout is the
    // height used. With width 200, spacing 8 and items of 90x34, 120x30 and 60x34, the second
    // would end at 98 + 120 = 218 and starts a new line at y = 34 + 8 = 42; the third ends at 128
    // + 60 = 188 and stays there, so the height is 42 + 34 = 76.
    int place(int width, bool apply) const {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        int x = 0;
        int y = 0;
        int line = 0;
        for (QWidget* item : _items) {
            const QSize hint = item->sizeHint();
            // Capped at the row's width, so an item at the start of a line always fits and never
            // leaves an empty line above it.
            const int w = qMin(hint.width(), width);
            if (x > 0 && x + w > width) {
                x = 0;
                y += line + _spacing;
                line = 0;
            }
            // x counts from the start side; right-to-left mirrors it, so the first item of width
            // 90 in a row of 200 lands at 110.
            if (apply)
                item->setGeometry(rtl ? width - x - w : x, y, w, hint.height());
            x += w + _spacing;
            line = qMax(line, hint.height());
        }
        return _items.isEmpty() ? 0 : y + line;
    }

    QList<QWidget*> _items;
    int _spacing;
};

// A card's content has height for width; the grid asks its tiles for it.
class CardFrame : public QFrame {
public:
    using QFrame::QFrame;
    bool hasHeightForWidth() const override { return true; }
    // Needs a layout on the card, which _libraryCard sets right after making it.
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }
};

// The colours are read once, when the button is made; the render after a theme switch makes new
// buttons with the new ones.
QPushButton* actionButton(const QString& text, OpacGlyph glyph, bool filled, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    const OpacColorScheme scheme = opacSchemeOf(parent);
    button->setIcon(opacGlyphIcon(glyph, filled ? scheme.onPrimary : scheme.primary, 18));
    button->setStyleSheet(filled ? libraryFilledButtonStyle(parent) : libraryOutlinedButtonStyle(parent));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Keeps the hours lists of the cards in step with the grid's column count.
class ColumnFollower : public QObject {
public:
    // The grid is both the watched object and the parent, so the follower is deleted together with
    // it.
    explicit ColumnFollower(OpacTileGrid* grid) : QObject(grid), _grid(grid) {}
    bool eventFilter(QObject*, QEvent* event) override {
        // Passes a choice on only when the column count changes, not at each pixel of a resize.
        // Two columns fix the day and its hours side by side; one column gives the choice back to
        // the rows, which go by their own width.
        if (event->type() == QEvent::Resize) {
            const int columns = _grid->columnsFor(static_cast<QResizeEvent*>(event)->size().width());
            if (columns != _columns) {
                _columns = columns;
                for (auto* list : _grid->findChildren<LibraryOpeningHoursList*>())
                    list->setCompactHours(columns == 2 ? std::optional<bool>(false) : std::nullopt);
            }
        }
        // The event is only watched; the grid must still get it to lay out its tiles.
        return false;
    }

private:
    OpacTileGrid* _grid;
    int _columns = 0;
};

// The page's own scroll bar (the calendar inside has scroll areas of its own).
QScrollBar* pageScrollBar(QWidget* body) {
    // Gives null before the first render, and for the loading body, which holds no scroll area.
    auto* area = body ? body->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    return area ? area->verticalScrollBar() : nullptr;
}

} // namespace

// Works even before either page has rendered, because the calendar is made in the constructor. An
// equal month is left alone.
void LibraryPage::keepChoicesOf(const LibraryPage* old) {
    if (!old)
        return;
    const QDate month = old->_calendar->visibleMonth();
    if (month != _calendar->visibleMonth())
        _calendar->_setMonth(month.year(), month.month());
}

LibraryPage::LibraryPage(OpacApi* api, std::function<void()> onBack,
                         std::function<void(const QString& libraryId)> onBrowseBranch, QWidget* parent)
    : QWidget(parent), api(api), onBack(std::move(onBack)), onBrowseBranch(std::move(onBrowseBranch)) {
    setObjectName(QStringLiteral("library-page"));
    // Made before anything that can lead to a render, since render uses the calendar without a
    // null check.
    _calendar = new LibraryCalendarSection(api, this);
    // The calendar is a child of the page but in no layout yet; left visible it would lie over the
    // loading or error body.
    _calendar->hide();
    // Rebuilt for the other theme once the toolkit has restyled every widget: rebuilding inside its
    // palette notice deletes widgets that it is still walking through.
    // A live switch keeps the member's place on the page.
    opacFollowTheme(this, [this] {
        // Before the first render there is nothing to recolour: showEvent will build with the
        // theme of that moment. A notice that leaves light or dark as it was needs no rebuild
        // either.
        if (!_rendered || opacIsDark(this) == _renderedDark)
            return;
        // Read before render, which deletes this scroll bar along with the old body.
        QScrollBar* before = pageScrollBar(_body);
        const int place = before ? before->value() : 0;
        render();
        pagestyle::followScrollPlace(pageScrollBar(_body), place);
    });
    // The reply may come before the page is shown; it is then only stored, and showEvent renders
    // it.
    opacLaunch(_load(), QStringLiteral("Platform"));
}

// May be called while a load is still running: the newer request number makes the older reply
// count for nothing.
void LibraryPage::retry() {
    opacLaunch(_load(), QStringLiteral("Platform"));
}

QCoro::Task<> LibraryPage::_load() {
    // The number marks this load as the newest. If a retry takes number 2 while load 1 waits, load
    // 1 later finds 1 != 2 and leaves without touching state or directory.
    const int request = ++_requests;
    _state = State::Loading;
    if (_rendered)
        render();
    // The page can be deleted while the request is under way, so after the wait its members are
    // reached only through this pointer.
    QPointer<LibraryPage> self(this);
    Json reply;
    bool failed = false;
    try {
        reply = co_await api->get(QStringLiteral("/library"));
        // Called only for the exception it throws; inside the try, a reply of the wrong shape ends
        // in the same error state as a failed request.
        opacReplyObjects(reply, "items"); // a directory of another shape cannot be read
    } catch (const std::exception&) {
        failed = true; // every failure shows the error state
    }
    // The pointer comes first: reading _requests of a deleted page would be invalid.
    if (!self || request != self->_requests)
        co_return;
    self->_state = failed ? State::Failed : State::Loaded;
    // A failure also clears the directory, so directory() never hands out an earlier reply next to
    // the Failed state.
    self->_directory = failed ? Json::object() : std::move(reply);
    if (self->_rendered)
        self->render();
}

void LibraryPage::showEvent(QShowEvent* event) {
    // The language is known only once the page stands in the shell.
    if (!_rendered)
        render();
    QWidget::showEvent(event);
}

// Builds the whole body anew for the present state. Pointers to widgets of the old body are
// invalid afterwards, apart from the calendar.
void LibraryPage::render() {
    _rendered = true;
    _renderedDark = opacIsDark(this);
    // The calendar keeps its month and reply across renders.
    _calendar->setParent(this);
    _calendar->hide();
    // Only after the calendar has moved out: deleting a widget deletes its children, and in the
    // loaded state the calendar is inside the body.
    delete _body;
    // A widget takes no second layout while it has one, so the old one must go before the new
    // QVBoxLayout is made.
    delete layout();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _body = new QWidget(this);
    outer->addWidget(_body);
    const QString language = opacLanguageOf(this);

    if (_state == State::Loading) {
        auto* layout = new QVBoxLayout(_body);
        auto* busy = new QProgressBar(_body);
        busy->setObjectName(QStringLiteral("library-loading"));
        // An empty range turns the bar into a busy indicator without a percentage.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedWidth(160);
        layout->addStretch();
        layout->addWidget(busy, 0, Qt::AlignCenter);
        layout->addStretch();
        _body->show();
        return;
    }
    if (_state == State::Failed) {
        auto* layout = new QVBoxLayout(_body);
        layout->setContentsMargins(20, 40, 20, 20);
        layout->addWidget(
            opacLoadErrorState(this, _body, QStringLiteral("library-error"), [this] { retry(); }));
        layout->addStretch();
        _body->show();
        return;
    }

    QWidget* scrolled = pagestyle::scrollingPageContent(_body);
    auto* centre = new QHBoxLayout(scrolled);
    centre->setContentsMargins(20, 20, 20, 20);
    auto* content = new QWidget(scrolled);
    // This cap and the side margins of 20 above are counted in libraryCardColumns too; change them
    // together.
    content->setMaximumWidth(1240);
    centre->addWidget(content, 1);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The pointers are used only within this call, during which _directory does not change.
    QList<const Json*> items;
    for (const Json& item : jsonList(_directory, "items")) {
        if (item.is_object()) // entries that are no objects are skipped
            items << &item;
    }
    // Counts the cards really shown, without the skipped entries.
    column->addWidget(_header(content, int(items.size())));
    column->addSpacing(16);

    auto* grid = new OpacTileGrid(content);
    grid->setObjectName(QStringLiteral("library-card-grid"));
    grid->setSpacing(16, 16);
    // The same threshold as in libraryCardColumns, here applied to the grid's own width.
    grid->setColumns([](int width) { return width >= 760 ? 2 : 1; });
    // A forecast from the page's width, as the new grid has not been laid out. If a scroll bar
    // takes enough width to leave one column, ColumnFollower corrects the lists when the grid is
    // resized.
    const bool twoColumns = libraryCardColumns(width()) == 2;
    for (const Json* library : items)
        grid->addTile(_libraryCard(grid, *library, twoColumns ? std::optional<bool>(false) : std::nullopt));
    // Two columns build their hours lists non-compact; one column lets each row choose.
    grid->installEventFilter(new ColumnFollower(grid));
    column->addWidget(grid);
    column->addSpacing(14);
    // From here the body owns the calendar, until the next render takes it back.
    _calendar->setParent(content);
    column->addWidget(_calendar);
    // Needed after the hide() above and the change of parent, which hides a widget as well.
    _calendar->show();
    column->addStretch(1);
    _body->show();
}

QWidget* LibraryPage::_header(QWidget* parent, int count) {
    const QString language = opacLanguageOf(this);
    const OpacColorScheme scheme = opacSchemeOf(this);
    auto* header = new QFrame(parent);
    header->setObjectName(QStringLiteral("library-page-header"));
    header->setProperty("opacCard", true);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    row->addWidget(pagestyle::backButton(header, QStringLiteral("library-page-back"), [this] {
        // The callback may be empty, and calling an empty std::function throws.
        if (onBack)
            onBack();
    }));
    row->addWidget(libraryIconTile(header));
    auto* title = libraryTextLabel(OpacStrings::get(language, QStringLiteral("library")), header, 26, 800);
    title->setObjectName(QStringLiteral("library-page-title"));
    row->addWidget(title, 1);
    // Formatted by the page's language, so digits and grouping follow it.
    auto* badge = new QLabel(QLocale(language).toString(count), header);
    badge->setObjectName(QStringLiteral("library-page-count"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setMinimumWidth(34);
    badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 14px; padding: 5px 12px;"
                                        " font-weight: 700;")
                             .arg(pagestyle::cssColor(opacWithAlpha(scheme.primary, 0.12)),
                                  pagestyle::cssColor(scheme.primary)));
    row->addWidget(badge);
    return header;
}

// Builds a card from top to bottom. Each optional part brings its own spacing, so an absent field
// leaves no gap. compactHours goes through to the hours rows.
QWidget* LibraryPage::_libraryCard(QWidget* parent, const Json& library, std::optional<bool> compactHours) {
    const QString language = opacLanguageOf(this);
    auto tr = [language](const QString& key) { return OpacStrings::get(language, key); };
    const OpacColorScheme scheme = opacSchemeOf(this);
    const QString id = jsonText(library, "id");
    const Json& currentStatus = jsonMember(library, "currentStatus");
    const Json& weeklyHours = jsonMember(library, "weeklyHours");
    const LibraryHoursStatus status = resolveLibraryHoursStatus(currentStatus, weeklyHours);

    auto* card = new CardFrame(parent);
    card->setObjectName(QStringLiteral("library-card-") + id);
    card->setProperty("opacCard", true);
    auto* outer = new QVBoxLayout(card);
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);
    outer->addWidget(new LibraryCardImage(jsonMember(library, "imageUrl"), 17, card));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(18, 16, 18, 18);
    body->setSpacing(0);
    // Gives the spare height of a stretched card to the body rather than the image, so the stretch
    // above the actions has something to fill.
    outer->addLayout(body, 1);

    // Heading: name and closing time on the start side, the status chip on the end side.
    auto* heading = new QWidget(card);
    heading->setObjectName(QStringLiteral("library-heading-") + id);
    auto* headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(0, 0, 0, 0);
    headingRow->setSpacing(12);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* name = libraryNameText(jsonText(library, "name"), heading, 19);
    name->setObjectName(QStringLiteral("library-name-") + id);
    names->addWidget(name);
    // An unknown open state counts as not open here, so no closing time appears for it.
    if (status.isOpen.value_or(false) && status.closesText) {
        auto* closes = libraryTextLabel(tr(QStringLiteral("closesAt")) + QLatin1Char(' ') +
                                            formatLibraryClockTime(this, *status.closesText),
                                        heading, 12);
        closes->setObjectName(QStringLiteral("library-closes-at-") + id);
        closes->setStyleSheet(QStringLiteral("color: %1;").arg(pagestyle::cssColor(scheme.secondary)));
        names->addWidget(closes);
    }
    headingRow->addLayout(names, 1);
    // Colours come from the normalized label, words from the resolved one: "hours_unavailable"
    // with published hours gives the closed colours and the hoursUnavailable text.
    auto* chip = new LibraryStatusChip(normalizedLibraryStatusLabel(currentStatus, weeklyHours),
                                       tr(libraryStatusTextKey(status.label)), heading);
    chip->setObjectName(QStringLiteral("library-status-") + id);
    headingRow->addWidget(chip, 0, Qt::AlignTop);
    body->addWidget(heading);

    if (present(library, "statusMessage")) {
        body->addSpacing(8);
        auto* message = libraryTextLabel(jsonText(library, "statusMessage"), card, 0, 700);
        message->setObjectName(QStringLiteral("library-status-message-") + id);
        body->addWidget(message);
    }
    if (present(library, "description")) {
        body->addSpacing(8);
        auto* description = libraryTextLabel(jsonText(library, "description"), card);
        description->setObjectName(QStringLiteral("library-description-") + id);
        body->addWidget(description);
    }
    // Tested as a group first, so that a library without contact facts gets neither an empty row
    // nor its spacing.
    if (present(library, "address") || present(library, "phone") || present(library, "email")) {
        body->addSpacing(10);
        auto* facts = new FlowRow(8, card);
        facts->setObjectName(QStringLiteral("library-facts-") + id);
        if (present(library, "address"))
            facts->add(
                new LibraryFactChip(pagestyle::kLocation, jsonText(library, "address"), QUrl(), facts));
        if (present(library, "phone")) {
            const QString phone = jsonText(library, "phone");
            facts->add(new LibraryFactChip(pagestyle::kPhone, phone,
                                           opacSchemeLink(QStringLiteral("tel"), phone), facts));
        }
        if (present(library, "email")) {
            const QString email = jsonText(library, "email");
            facts->add(new LibraryFactChip(pagestyle::kEmail, email,
                                           opacSchemeLink(QStringLiteral("mailto"), email), facts));
        }
        body->addWidget(facts);
    }
    if (present(library, "website")) {
        body->addSpacing(8);
        // Shown as plain text, not as a link.
        auto* website = libraryTextLabel(jsonText(library, "website"), card);
        website->setObjectName(QStringLiteral("library-website-") + id);
        body->addWidget(website);
    }
    if (currentStatus.is_object() && present(currentStatus, "reason")) {
        body->addSpacing(8);
        auto* reason = libraryTextLabel(jsonText(currentStatus, "reason"), card);
        reason->setObjectName(QStringLiteral("library-status-reason-") + id);
        reason->setStyleSheet(QStringLiteral("color: %1;").arg(pagestyle::cssColor(scheme.secondary)));
        body->addWidget(reason);
    }
    // Any entry is enough here, whatever its key, so the list may end up without rows; it then
    // keeps a minimum height of its own.
    if (hasPublishedWeeklyHours(weeklyHours)) {
        body->addSpacing(14);
        body->addWidget(libraryTextLabel(tr(QStringLiteral("libraryHours")), card, 15, 800));
        body->addSpacing(6);
        auto* hours = new LibraryOpeningHoursList(weeklyHours, tr, compactHours, card);
        hours->setObjectName(QStringLiteral("library-card-hours-") + id);
        body->addWidget(hours);
    }

    // The actions stand at the bottom, so the cards of one row align their buttons.
    body->addStretch(1);
    body->addSpacing(16);
    auto* actions = new FlowRow(8, card);
    auto* details = actionButton(tr(QStringLiteral("viewDetails")), pagestyle::kInfo, true, actions);
    details->setObjectName(QStringLiteral("library-view-details-") + id);
    // The lambda holds its own copy of the library, because a later load replaces _directory while
    // the card may still be there.
    connect(details, &QPushButton::clicked, this,
            [this, library] { opacPushRoute(this, new LibraryDetailsPage(library)); });
    actions->add(details);
    auto* browse = actionButton(tr(QStringLiteral("browseBranchBooks")), OpacGlyph::MenuBook, false, actions);
    browse->setObjectName(QStringLiteral("library-browse-") + id);
    connect(browse, &QPushButton::clicked, this, [this, id] {
        if (onBrowseBranch)
            onBrowseBranch(id);
    });
    actions->add(browse);
    body->addWidget(actions);
    return card;
}

} // namespace opac
