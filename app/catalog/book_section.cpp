/*
 * Two widgets built on one carousel. BookSection turns a JSON list into a row of fixed-size cards
 * inside a horizontal scroll area; replacing the list rebuilds the cards but keeps the scroll
 * area, and an empty list hides the whole widget. NewArrivalsSection holds the full list and the
 * chosen category, asks newArrivalsView what to show and passes the result to its inner
 * BookSection. Both read language and theme again when shown, and follow theme changes after that.
 * Card width follows the section's own width through resizeEvent, while an arrow press runs _move
 * as a coroutine that lasts as long as its animation.
 */
#include "catalog/book_section.h"

#include "catalog/book_card.h"
#include "catalog/book_metrics.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "widgets/opac_accessible.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_motion.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_theme.h"

#include <QAbstractScrollArea>
#include <QButtonGroup>
#include <QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace opac {

namespace {

// The card height plus the 12 px bar below it: 310 + 12 = 322. A change to either height has to be
// carried over here, since the strip never scrolls vertically and would cut the cards off.
constexpr int kStripHeight = 322;
constexpr int kCardHeight = 310;
constexpr int kCardGap = 12;

QString styleOfStrip(const OpacColorScheme& scheme) {
    // A slim bar in the 12 px band under the cards, always shown.
    return QStringLiteral(
               "QScrollArea { background: transparent; border: none; }\n"
               "QScrollBar:horizontal { height: 12px; background: transparent; margin: 3px 0 1px 0; }\n"
               "QScrollBar::handle:horizontal { background: %1; border-radius: 4px; min-width: 48px; }\n"
               "QScrollBar::handle:horizontal:hover { background: %2; }\n"
               "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }\n"
               "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal {"
               " background: %3; border-radius: 4px; }\n")
        .arg(pagestyle::cssColor(opacWithAlpha(scheme.mutedText, 0.55)),
             pagestyle::cssColor(opacWithAlpha(scheme.mutedText, 0.8)),
             pagestyle::cssColor(opacWithAlpha(scheme.outlineVariant, 0.35)));
}

} // namespace

// The order of the steps matters: the arrows and the strip must exist before the theme is
// followed, because applyTheme and refreshArrows use them without a null check, and the row layout
// must exist before setItems fills it. Only the view-all button may be missing, and it is tested
// wherever it is used.
BookSection::BookSection(QString title, Json items, OpacApi* api, QWidget* headerExtra, bool showViewAll,
                         std::function<void()> onViewAll, QWidget* parent)
    : QWidget(parent), _title(std::move(title)), _api(api), _onViewAll(std::move(onViewAll)) {
    setObjectName(QStringLiteral("book-section"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(4);
    auto* titleText = new OpacElidedText(_title, 1, this);
    titleText->setObjectName(QStringLiteral("book-section-title"));
    QFont titleFont = titleText->font();
    titleFont.setPixelSize(22);
    titleFont.setWeight(QFont::ExtraBold);
    titleText->setFont(titleFont);
    heading->addWidget(titleText, 1, Qt::AlignVCenter);
    if (showViewAll) {
        _viewAll = new QPushButton(this);
        _viewAll->setObjectName(QStringLiteral("home-view-all"));
        _viewAll->setFlat(true);
        _viewAll->setCursor(Qt::PointingHandCursor);
        connect(_viewAll, &QPushButton::clicked, this, [this] {
            // The callback may be empty, and calling an empty std::function throws.
            if (_onViewAll)
                _onViewAll();
        });
        heading->addWidget(_viewAll);
    }
    _previous = new QToolButton(this);
    _previous->setObjectName(QStringLiteral("book-section-previous"));
    _next = new QToolButton(this);
    _next->setObjectName(QStringLiteral("book-section-next"));
    for (QToolButton* arrow : {_previous, _next}) {
        arrow->setAutoRaise(true);
        arrow->setIconSize(QSize(24, 24));
        arrow->setFixedSize(40, 40);
        arrow->setCursor(Qt::PointingHandCursor);
        heading->addWidget(arrow);
    }
    connect(_previous, &QToolButton::clicked, this,
            [this] { opacLaunch(_move(-1), QStringLiteral("Home")); });
    connect(_next, &QToolButton::clicked, this, [this] { opacLaunch(_move(1), QStringLiteral("Home")); });
    column->addLayout(heading);

    if (headerExtra) {
        headerExtra->setParent(this);
        column->addWidget(headerExtra, 0, Qt::AlignLeading);
    }

    _strip = new QScrollArea(this);
    // No Tab stop of its own: Tab reaches the controls inside, and scrolls them into view.
    _strip->setFocusPolicy(Qt::NoFocus);
    _strip->setObjectName(QStringLiteral("book-section-strip"));
    _strip->setFrameShape(QFrame::NoFrame);
    _strip->setFixedHeight(kStripHeight);
    _strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row grows to the viewport when the cards are narrower than it, and the stretch at its
    // end takes the spare width, so a few cards stay together at the start instead of spreading
    // out.
    _strip->setWidgetResizable(true);
    _strip->viewport()->setAutoFillBackground(false);
    _row = new QWidget;
    _row->setObjectName(QStringLiteral("book-section-row"));
    _rowLayout = new QHBoxLayout(_row);
    _rowLayout->setContentsMargins(0, 0, 0, 0);
    _rowLayout->setSpacing(kCardGap);
    _rowLayout->addStretch(1);
    _strip->setWidget(_row);
    _row->setAutoFillBackground(false); // setWidget turns it on
    column->addWidget(_strip);

    // No width is known before the first layout, so the cards start at the smallest size, 150 px;
    // applyCardWidth corrects it on the first resize.
    _cardWidth = bookSectionCardWidth(0);
    // Styled before any card is in the strip: a style sheet set later restyles every card.
    opacFollowTheme(this, [this] { applyTheme(); });
    setItems(std::move(items));
}

// The label is found by its object name, so the name given in the constructor and the one here
// must stay the same.
void BookSection::setTitle(const QString& title) {
    _title = title;
    if (auto* text = findChild<OpacElidedText*>(QStringLiteral("book-section-title")))
        text->setText(title);
}

// Anything that is not an array counts as an empty list. A section with items is shown again only
// if it has a parent: without one, show() would open it as a window of its own.
void BookSection::setItems(Json items) {
    _items = items.is_array() ? std::move(items) : Json::array();
    rebuildCards();
    // No items: nothing at all, heading included.
    if (_items.empty())
        hide();
    else if (isHidden() && parentWidget())
        show();
}

// Replaces all cards. The old ones leave the layout and the screen at once but are freed by
// deleteLater, so a card whose event handler is still running can finish it.
void BookSection::rebuildCards() {
    for (BookCard* card : std::as_const(_cards)) {
        _rowLayout->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    _cards.clear();
    int index = 0;
    for (const Json& item : _items) {
        if (!item.is_object())
            continue; // the carousel draws objects only
        auto* card = new BookCard(item, _api, _row);
        card->setFixedSize(_cardWidth, kCardHeight);
        // The index moves on only for items that became cards, so the cards stay in list order
        // without gaps and the closing stretch remains last.
        _rowLayout->insertWidget(index++, card);
        _cards << card;
    }
    // Tab goes from the section's own controls through its cards, whenever they were made.
    QWidget* previous = _next;
    for (BookCard* card : std::as_const(_cards)) {
        QWidget::setTabOrder(previous, card);
        previous = card;
    }
}

// Resizes the cards only when the section crosses a width step. Growing from 1200 to 1399 px
// changes nothing (166 px), at 1400 the cards drop to 158. New cards take the current _cardWidth
// in rebuildCards, so both paths agree.
void BookSection::applyCardWidth() {
    const int width = bookSectionCardWidth(this->width());
    if (width == _cardWidth)
        return;
    _cardWidth = width;
    for (BookCard* card : std::as_const(_cards))
        card->setFixedSize(_cardWidth, kCardHeight);
}

void BookSection::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyCardWidth();
}

// Language and theme are looked up from the widget's place in the window, so the texts are set
// here, once it has one, rather than in the constructor.
void BookSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    const QString language = opacLanguageOf(this);
    if (_viewAll)
        _viewAll->setText(OpacStrings::get(language, QStringLiteral("viewAll")));
    _previous->setToolTip(OpacStrings::get(language, QStringLiteral("previousPage")));
    _next->setToolTip(OpacStrings::get(language, QStringLiteral("nextPage")));
    // The theme in force where the section now stands.
    applyTheme();
}

void BookSection::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange)
        refreshArrows();
    QWidget::changeEvent(event);
}

// Runs on each theme change and on each show. The sheets are compared first because setting one,
// even an equal one, makes Qt polish the widget and its children again, here all the cards.
void BookSection::applyTheme() {
    const OpacColorScheme scheme = opacSchemeOf(this);
    const QString strip = styleOfStrip(scheme);
    if (_strip->styleSheet() != strip)
        _strip->setStyleSheet(strip);
    if (_viewAll) {
        const QString viewAll = QStringLiteral("QPushButton { color: %1; font-weight: 700; border: none;"
                                               " background: transparent; padding: 6px 10px; }")
                                    .arg(scheme.primary.name());
        if (_viewAll->styleSheet() != viewAll)
            _viewAll->setStyleSheet(viewAll);
    }
    refreshArrows();
}

void BookSection::refreshArrows() {
    // The chevrons point to the start and the end of the list as the layout runs.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QColor color = opacSchemeOf(this).onSurface;
    // The icons are drawn again only for a new colour or direction. The stored colour starts out
    // invalid, so the first call gets past this test.
    if (color == _arrowColor && rtl == _arrowsRtl)
        return;
    _arrowColor = color;
    _arrowsRtl = rtl;
    _previous->setIcon(opacGlyphIcon(rtl ? OpacGlyph::ChevronRight : OpacGlyph::ChevronLeft, color, 24));
    _next->setIcon(opacGlyphIcon(rtl ? OpacGlyph::ChevronLeft : OpacGlyph::ChevronRight, color, 24));
}

// Narrows the strip's viewport to the part that is really on screen, then asks each card that
// overlaps it for its cover. With a strip 1000 px wide, unscrolled, cards of 166 px start every
// 178 px: the sixth, at 890, is fetched, the seventh, at 1068, is not.
void BookSection::prefetchCoversInSight() {
    if (!isVisible())
        return;
    // The strip's viewport as far as the window and the viewports of the scroll areas around it
    // show it. The widgets between them may still have their size of before (a scroll area resizes
    // its content later), so only these clip.
    QWidget* viewport = _strip->viewport();
    QRect sight = viewport->rect();
    for (QWidget* widget = viewport->parentWidget(); widget; widget = widget->parentWidget()) {
        // A scroll area clips its content at its viewport, a direct child of the area, so a widget
        // counts as a clip when its parent is an area that names it as its viewport.
        const auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
        if ((area && area->viewport() == widget) || widget->isWindow())
            sight &= QRect(viewport->mapFrom(widget, QPoint(0, 0)), widget->size());
        if (widget->isWindow())
            break;
    }
    for (BookCard* card : std::as_const(_cards)) {
        if (QRect(card->mapTo(viewport, QPoint(0, 0)), card->size()).intersects(sight))
            card->prefetchCover();
    }
}

// The target is counted from where the bar stands now, even in mid-scroll: with 1000 px visible, a
// second press when the bar has reached 200 aims at 1020, not at 1640.
QCoro::Task<> BookSection::_move(int direction) {
    if (!_strip->isVisible())
        co_return; // not on screen yet
    QScrollBar* bar = _strip->horizontalScrollBar();
    const int target =
        bookSectionTarget(bar->value(), direction, _strip->viewport()->width(), bar->maximum());
    // Stopped before the new one starts, so that two animations never drive the same bar. Stopping
    // also wakes the earlier _move, which then completes.
    if (_animation)
        _animation->stop();
    // Already at the end of the range, or with animations off, there is nothing to wait for.
    if (!opacAnimationsEnabled() || target == bar->value()) {
        bar->setValue(target);
        co_return;
    }
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(280);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(bar->value());
    animation->setEndValue(target);
    _animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    // Ends when the animation stops: finished, replaced by the next press, or deleted with the
    // section (which emits the change too). Nothing touches the section after this.
    QPointer<QPropertyAnimation> running(animation);
    // DeleteWhenStopped frees the animation after it ends, so the pointer is checked before each
    // look at its state.
    while (running && running->state() != QAbstractAnimation::Stopped)
        co_await qCoro(running.data(), &QAbstractAnimation::stateChanged);
}

// The switch is made without a parent because BookSection takes it as its heading extra and adopts
// it. The view is worked out before the section is built, so the section starts with the filtered
// list and the render() at the end finds nothing to rebuild.
NewArrivalsSection::NewArrivalsSection(QString title, Json items, OpacApi* api, bool digitalLibraryEnabled,
                                       bool showViewAll, std::function<void()> onViewAll, QWidget* parent)
    : QWidget(parent), _items(items.is_array() ? std::move(items) : Json::array()),
      _digitalLibraryEnabled(digitalLibraryEnabled) {
    setObjectName(QStringLiteral("new-arrivals-section"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    _switch = new QWidget;
    _switch->setObjectName(QStringLiteral("new-arrivals-switch"));
    opacSetAccessibleRole(_switch, QAccessible::Grouping); // the group of its two choices
    auto* segments = new QHBoxLayout(_switch);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    auto* group = new QButtonGroup(_switch);
    group->setExclusive(true);
    _books = new QPushButton(_switch);
    _books->setObjectName(QStringLiteral("new-arrivals-books"));
    _books->setProperty("opacSegment", QStringLiteral("first"));
    _ebooks = new QPushButton(_switch);
    _ebooks->setObjectName(QStringLiteral("new-arrivals-ebooks"));
    _ebooks->setProperty("opacSegment", QStringLiteral("last"));
    for (QPushButton* segment : {_books, _ebooks}) {
        segment->setCheckable(true);
        segment->setCursor(Qt::PointingHandCursor);
        group->addButton(segment);
        segments->addWidget(segment);
    }
    // Connected to clicked, not toggled: render() sets the checked states itself, which emits
    // toggled, and would otherwise be read as a choice by the member.
    connect(_books, &QPushButton::clicked, this, [this] { choose(NewArrivalCategory::books); });
    connect(_ebooks, &QPushButton::clicked, this, [this] { choose(NewArrivalCategory::ebooks); });

    _view = newArrivalsView(_items, _digitalLibraryEnabled, _category);
    _section =
        new BookSection(std::move(title), _view.items, api, _switch, showViewAll, std::move(onViewAll), this);
    column->addWidget(_section);
    opacFollowTheme(this, [this] { applyTheme(); });
    render();
}

void NewArrivalsSection::setItems(Json items, bool digitalLibraryEnabled) {
    _items = items.is_array() ? std::move(items) : Json::array();
    _digitalLibraryEnabled = digitalLibraryEnabled;
    render();
}

void NewArrivalsSection::choose(NewArrivalCategory category) {
    _category = category;
    render();
}

// Brings the switch and the carousel in line with the state. _category keeps what was chosen while
// _view.category is what can be shown, so the buttons follow the view.
void NewArrivalsSection::render() {
    _view = newArrivalsView(_items, _digitalLibraryEnabled, _category);
    _switch->setVisible(_view.showSwitch);
    _books->setChecked(_view.category == NewArrivalCategory::books);
    _ebooks->setChecked(_view.category == NewArrivalCategory::ebooks);
    // Setting the items rebuilds every card, so an unchanged list is left alone, for instance when
    // the chosen segment is clicked again.
    if (_section->items() != _view.items)
        _section->setItems(_view.items);
    if (_items.empty())
        hide();
    else if (isHidden() && parentWidget())
        show();
}

// The rounded edges in the style sheet name left and right, so a change of direction needs a new
// sheet.
void NewArrivalsSection::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange)
        applyTheme();
    QWidget::changeEvent(event);
}

void NewArrivalsSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    const QString language = opacLanguageOf(this);
    _switch->setAccessibleName(OpacStrings::get(language, QStringLiteral("newArrivalType")));
    _books->setText(OpacStrings::get(language, QStringLiteral("books")));
    _ebooks->setText(OpacStrings::get(language, QStringLiteral("ebooks")));
    applyTheme();
}

void NewArrivalsSection::applyTheme() {
    const OpacColorScheme scheme = opacSchemeOf(this);
    // A segmented control: two joined pills, the chosen one filled, no check mark. Style sheets do
    // not mirror, so the rounded outer edges follow the layout direction here.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QString start = rtl ? QStringLiteral("right") : QStringLiteral("left");
    const QString end = rtl ? QStringLiteral("left") : QStringLiteral("right");
    const QString sheet =
        QStringLiteral("QPushButton { min-height: 34px; padding: 0 18px; border: 1px solid %1; color: %2;"
                       " background: transparent; font-weight: 600; }\n"
                       "QPushButton[opacSegment=\"first\"] { border-top-%5-radius: 17px;"
                       " border-bottom-%5-radius: 17px; }\n"
                       "QPushButton[opacSegment=\"last\"] { border-top-%6-radius: 17px;"
                       " border-bottom-%6-radius: 17px; border-%5: none; }\n"
                       "QPushButton:checked { background: %3; color: %4; }\n")
            .arg(pagestyle::cssColor(scheme.outline), scheme.onSurface.name(),
                 scheme.secondaryContainer.name(), scheme.onSecondaryContainer.name(), start, end);
    // Set on the switch alone, so the rule for QPushButton does not reach the buttons of the
    // carousel. The last segment drops the border on its inner side, which leaves a single line
    // where the two meet.
    if (_switch->styleSheet() != sheet)
        _switch->setStyleSheet(sheet);
}

} // namespace opac
