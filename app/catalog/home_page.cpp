/*
 * Builds a scrolling page of attention cards and book sections and keeps it in step with three
 * requests: the catalogue, the attention items and the personalised sections. Coroutines await the
 * replies, store them in HomeRequest slots and call render(), which redraws the blocks from those
 * slots and the current language. The catalogue requests are numbered, and a reply whose number is
 * no longer the current one is dropped. Each coroutine holds a QPointer to the page, which may be
 * deleted during a wait. Catalogue sections below the viewport can be filled later, through a flag
 * shared by renderHome(), eventFilter() and fillBelowSight().
 */
#include "catalog/home_page.h"

#include "catalog/book_card.h"
#include "catalog/book_section.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "widgets/error_state.h"
#include "widgets/opac_accessible.h"
#include "widgets/opac_clear_layout.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_image_loader.h"
#include "widgets/opac_keyboard.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_style.h"
#include "widgets/opac_theme.h"

#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace opac {

namespace {

constexpr OpacGlyph kWarning = OpacGlyph(0xe002);
constexpr OpacGlyph kRefresh = OpacGlyph(0xe5d5);
// The longest wait of the sections below sight for the pictures in sight.
constexpr int kFillBelowSightMs = 400;

// An exact, case-sensitive match, made once per card; the result then picks the card's icon,
// border, background and text colour.
bool isWarning(const QString& type) {
    return type == u"overdue" || type == u"outstanding_fine";
}

// One attention item: a warning on the error container for overdue loans and fines, a bell on the
// plain card colour for anything else. A click or Enter opens the account.
class AttentionCard : public QFrame {
public:
    AttentionCard(const Json& item, std::function<void()> onOpen, QWidget* parent)
        : QFrame(parent), _warning(isWarning(jsonText(item, "type"))), _onOpen(std::move(onOpen)) {
        // Strong focus lets both Tab and a click reach the card; without focus no key would arrive
        // in keyPressEvent().
        setFocusPolicy(Qt::StrongFocus);
        opacMarkActivates(this);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(14);
        _icon = new QLabel(this);
        _icon->setObjectName(QStringLiteral("home-attention-icon"));
        _icon->setProperty("opacWarning", _warning);
        _icon->setFixedSize(24, 24);
        row->addWidget(_icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // A title of two lines and a message of three at most: the card keeps to the page's width
        // and height whatever the backend sends; the account shows the whole record.
        _title = new OpacElidedText(jsonText(item, "title"), 2, this);
        _title->setObjectName(QStringLiteral("home-attention-title"));
        _body = new OpacElidedText(jsonText(item, "body"), 3, this);
        _body->setObjectName(QStringLiteral("home-attention-body"));
        for (OpacElidedText* label : {_title, _body}) {
            label->setVisible(!label->text().isEmpty());
            texts->addWidget(label);
        }
        // Starts from the label's own font, so that only the weight changes.
        QFont bold = _title->font();
        bold.setWeight(QFont::Bold);
        _title->setFont(bold);
        row->addLayout(texts, 1);
        // One button that opens the account: the title is its name, the message its description.
        setAccessibleName(_title->text());
        setAccessibleDescription(_body->text());
        // Assistive technology opens the card through this callback and not through mouse or key
        // events, so it needs its own test for an empty handler.
        opacSetAccessibleRole(this, QAccessible::Button, [this] {
            if (_onOpen)
                _onOpen();
        });
        // The labels' texts are already the card's name and description; a screen reader that also
        // met the labels would read them twice.
        opacHideAccessibleChildren(this);
        opacFollowTheme(this, [this] { applyTheme(); });
    }

    bool warning() const { return _warning; }

protected:
    // The card may have been built before it stood in its final place, so the scheme found in the
    // constructor need not be the one in force here.
    void showEvent(QShowEvent* event) override {
        QFrame::showEvent(event);
        applyTheme();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const OpacColorScheme scheme = opacSchemeOf(this);
        const bool focused = opacDrawsOwnFocus(this);
        // Focus comes before the kind of card: a 2 px line in the primary colour. Without it a
        // warning has no visible border and any other card a 1 px one.
        painter.setPen(QPen(focused ? scheme.primary : (_warning ? Qt::transparent : scheme.cardBorder),
                            focused ? 2 : 1));
        painter.setBrush(_warning ? scheme.errorContainer : scheme.card);
        // Half a pixel in on each side puts the 1 px line on pixel centres: a card 300 wide is
        // outlined from 0.5 to 299.5, so the line is neither blurred nor cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The release decides: a press that is dragged off the card before letting go opens
        // nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onOpen) {
            _onOpen();
            return;
        }
        QFrame::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (opacIsActivationKey(event) && _onOpen) {
            _onOpen();
            return;
        }
        // The base class ignores the key, so it travels on to the parent widgets.
        QFrame::keyPressEvent(event);
    }

private:
    // Colours of the theme in force where the card stands: when it is shown and after a switch.
    void applyTheme() {
        const OpacColorScheme scheme = opacSchemeOf(this);
        const QColor icon = _warning ? scheme.error : scheme.primary;
        // _iconColor starts as an invalid colour, which differs from any valid scheme colour, so
        // the first call draws the pixmap; later calls draw it again only when the colour has
        // changed.
        if (icon != _iconColor) {
            _iconColor = icon;
            _icon->setPixmap(
                opacGlyphPixmap(_warning ? kWarning : pagestyle::kBell, icon, 24, devicePixelRatioF()));
        }
        const QColor text = _warning ? scheme.onErrorContainer : scheme.onSurface;
        for (OpacElidedText* label : {_title, _body})
            label->setColor(text);
    }

    bool _warning;
    QColor _iconColor;
    std::function<void()> _onOpen;
    QLabel* _icon;
    OpacElidedText* _title;
    OpacElidedText* _body;
};

// Makes a section without title or books; renderHome() and renderPersonalised() supply both. The
// key ends the object name: "popular" gives home-section-popular.
BookSection* plainSection(OpacApi* api, const char* key, QWidget* parent) {
    auto* section = new BookSection(QString(), Json::array(), api, nullptr, false, {}, parent);
    section->setObjectName(QStringLiteral("home-section-%1").arg(QLatin1String(key)));
    return section;
}

} // namespace

HomePage::HomePage(OpacApi* api, std::function<void()> onOpenAccount, std::function<void()> onOpenSearch,
                   QWidget* parent)
    : QWidget(parent), api(api), onOpenAccount(std::move(onOpenAccount)),
      onOpenSearch(std::move(onOpenSearch)) {
    setObjectName(QStringLiteral("home-page"));
    // The catalogue sections are asked for before the page is built: the request is on its way
    // while the widgets are made.
    const int request = ++_homeCounter;
    QCoro::Task<Json> fresh = api->get(QStringLiteral("/home"));
    QWidget* content = pagestyle::scrollingPageContent(this);
    // The scroll area is a direct child of the page, and the search stays at that level so that
    // one nested in the content is not taken for it. Deferred filling needs its viewport and its
    // scroll bar.
    _scroll = findChild<QAbstractScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(20, 20, 20, 20);
    _column->setSpacing(24);

    // The desktop's refresh: a button at the top and F5.
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    auto* refreshButton = new QToolButton(content);
    refreshButton->setObjectName(QStringLiteral("home-refresh"));
    refreshButton->setAutoRaise(true);
    refreshButton->setIconSize(QSize(22, 22));
    refreshButton->setCursor(Qt::PointingHandCursor);
    connect(refreshButton, &QToolButton::clicked, this, &HomePage::refresh);
    opacFollowTheme(refreshButton, [this, refreshButton] {
        refreshButton->setIcon(opacGlyphIcon(kRefresh, opacSchemeOf(this).onSurface, 22));
    });
    top->addWidget(refreshButton);
    _column->addLayout(top);
    auto* shortcut = new QShortcut(QKeySequence::Refresh, this);
    // F5 counts only while the focus is on the page or inside it, so a press elsewhere in the
    // window does not refresh this page.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, &HomePage::refresh);

    _attentionBlock = new QWidget(content);
    _attentionBlock->setObjectName(QStringLiteral("home-attention"));
    new QVBoxLayout(_attentionBlock);
    _attentionBlock->layout()->setContentsMargins(0, 0, 0, 0);
    _attentionBlock->layout()->setSpacing(10);
    _attentionBlock->hide();
    _column->addWidget(_attentionBlock);

    auto* homeBlock = new QWidget(content);
    homeBlock->setObjectName(QStringLiteral("home-block"));
    auto* homeColumn = new QVBoxLayout(homeBlock);
    homeColumn->setContentsMargins(0, 0, 0, 0);
    homeColumn->setSpacing(16);
    // Must stay at index 0 of this layout: renderHome() inserts the error state and the offline
    // notice at index 1, between this strip and the sections.
    _gap = new QWidget(homeBlock);
    _gap->setObjectName(QStringLiteral("home-waiting"));
    _gap->setFixedHeight(18);
    homeColumn->addWidget(_gap);
    _sections = new QWidget(homeBlock);
    _sections->setObjectName(QStringLiteral("home-sections"));
    auto* sections = new QVBoxLayout(_sections);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(28);
    _newArrivals = new NewArrivalsSection(
        QString(), Json::array(), api, false, true,
        [this] {
            // Without this-> the name would mean the constructor's parameter, which the lambda
            // does not capture and which has already been moved from.
            if (this->onOpenSearch)
                this->onOpenSearch();
        },
        _sections);
    sections->addWidget(_newArrivals);
    _popular = plainSection(api, "popular", _sections);
    _staffPicks = plainSection(api, "staffPicks", _sections);
    _digitalResources = plainSection(api, "digitalResources", _sections);
    for (BookSection* section : {_popular, _staffPicks, _digitalResources})
        sections->addWidget(section);
    // The explicit hide matters: renderHome() reads isHidden() as a sign that the sections are
    // about to appear.
    _sections->hide();
    _sections->installEventFilter(this);
    homeColumn->addWidget(_sections);
    _column->addWidget(homeBlock);

    _personalBlock = new QWidget(content);
    _personalBlock->setObjectName(QStringLiteral("home-personalised"));
    auto* personal = new QVBoxLayout(_personalBlock);
    personal->setContentsMargins(0, 0, 0, 0);
    personal->setSpacing(28);
    _recommended = plainSection(api, "recommended", _personalBlock);
    _recentlyViewed = plainSection(api, "recentlyViewed", _personalBlock);
    personal->addWidget(_recommended);
    personal->addWidget(_recentlyViewed);
    _personalBlock->hide();
    _column->addWidget(_personalBlock);
    _column->addStretch(1);

    // Draws the waiting state first; the two tasks launched next render again when their replies
    // come in.
    render();
    opacLaunch(_cachedThenRefresh(request, std::move(fresh)), QStringLiteral("Home"));
    opacLaunch(startPersonal(), QStringLiteral("Home"));
}

HomePage::~HomePage() = default;

QString HomePage::language() const {
    return opacLanguageOf(this);
}

// If the network reply fails, a copy already shown stays as it is; the error state appears only
// when there was no copy either.
QCoro::Task<> HomePage::_cachedThenRefresh(int request, QCoro::Task<Json> fresh) {
    QPointer<HomePage> self(this);
    _home = HomeRequest{};
    // The GET is already under way, so it started before the cached copy is shown.
    std::optional<Json> cached = co_await api->cached();
    if (!self)
        co_return;
    // A refresh may have begun during the wait, and the copy must not overwrite its waiting state.
    if (cached && request == _homeCounter) {
        // A copy taken without a failed request carries no offline marker.
        cached->erase("_offlineCached");
        _home = HomeRequest{HomeRequest::Phase::answered, std::move(*cached)};
        render();
    }
    // Moving the value out leaves the optional engaged, so has_value() still tells whether there
    // was a copy.
    const bool hadCopy = cached.has_value();
    std::optional<Json> reply;
    try {
        reply = co_await std::move(fresh);
    } catch (const std::exception&) {
        // The client already logged it; the shown copy stays.
    }
    // Example: this task holds number 1 and a refresh during its wait raises the counter to 2. As
    // 1 differs from 2, its reply or failure is dropped and request 2 alone settles the block.
    if (!self || request != self->_homeCounter)
        co_return;
    if (reply)
        self->_home = HomeRequest{HomeRequest::Phase::answered, std::move(*reply)};
    else if (!hadCopy)
        self->_home = HomeRequest{HomeRequest::Phase::failed, Json::object()};
    else
        co_return;
    self->render();
}

// Raising the counter first makes earlier requests void, though they still run to their end. Going
// back to waiting hides the sections until the reply comes; the attention and personalised replies
// are kept and not asked for again.
void HomePage::refresh() {
    const int request = ++_homeCounter;
    _home = HomeRequest{};
    render();
    opacLaunch(loadHome(request), QStringLiteral("Home"));
}

// Unlike _cachedThenRefresh(), this reads no offline copy first, so a failure leads straight to
// the error state.
QCoro::Task<> HomePage::loadHome(int request) {
    QPointer<HomePage> self(this);
    std::optional<Json> reply;
    try {
        reply = co_await api->get(QStringLiteral("/home"));
    } catch (const std::exception&) {
    }
    if (!self || request != self->_homeCounter)
        co_return;
    // A request that threw leaves the optional empty, which becomes the failed phase here.
    self->_home = reply ? HomeRequest{HomeRequest::Phase::answered, std::move(*reply)}
                        : HomeRequest{HomeRequest::Phase::failed, Json::object()};
    self->render();
}

// Runs once in the page's life, from the constructor, so it goes by whether the member was signed
// in at that time.
QCoro::Task<> HomePage::startPersonal() {
    QPointer<HomePage> self(this);
    const bool signedIn = co_await api->isAuthenticated();
    if (!self || !signedIn)
        co_return;
    // From here on both slots hold a value, which makes renderPersonalised() show its block. For a
    // visitor who is not signed in they stay empty and the block stays hidden.
    _attention = HomeRequest{};
    _personalised = HomeRequest{};
    render();
    // Both asked at once, in this order.
    opacLaunch(loadInto(&HomePage::_attention, QStringLiteral("/attention")), QStringLiteral("Home"));
    // Launched and not awaited, so a slow or failed reply to one request does not hold up the
    // other.
    opacLaunch(loadInto(&HomePage::_personalised, QStringLiteral("/discovery/personalized")),
               QStringLiteral("Home"));
}

// Writes the reply into the slot named by a member pointer, which is resolved through `self` only
// after the wait, when the page is known to be alive. The path is taken by value because the
// coroutine outlives the call that started it.
QCoro::Task<> HomePage::loadInto(std::optional<HomeRequest> HomePage::*slot, QString path) {
    QPointer<HomePage> self(this);
    std::optional<Json> reply;
    try {
        reply = co_await api->get(path);
    } catch (const std::exception&) {
        // The block stays empty, without a message.
    }
    // No request number is compared here, since each slot is loaded only once.
    if (!self)
        co_return;
    self->*slot = reply ? HomeRequest{HomeRequest::Phase::answered, std::move(*reply)}
                        : HomeRequest{HomeRequest::Phase::failed, Json::object()};
    self->render();
}

// A null `old` means there is no earlier page, and the new arrivals keep their initial choice.
void HomePage::keepChoicesOf(const HomePage* old) {
    if (old)
        _newArrivals->choose(old->_newArrivals->chosenCategory());
}

void HomePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Texts in the shell's language, known once the page stands in it.
    if (auto* refreshButton = findChild<QToolButton*>(QStringLiteral("home-refresh"))) {
        refreshButton->setToolTip(OpacStrings::get(language(), QStringLiteral("refresh")));
        refreshButton->setIcon(opacGlyphIcon(kRefresh, opacSchemeOf(this).onSurface, 22));
    }
    // The language may differ from the one at construction. Titles are set again, while a plain
    // section whose items are unchanged keeps its cards.
    render();
}

void HomePage::render() {
    renderAttention();
    renderHome();
    renderPersonalised();
}

void HomePage::renderAttention() {
    // Not signed in, waiting and failed all count as an empty list, which hides the block.
    const Json items = _attention && _attention->phase == HomeRequest::Phase::answered
                           ? jsonList(_attention->reply, "items")
                           : Json::array();
    // The language belongs to the test because the heading is translated: the same items under
    // another language need a rebuild. Without the test, a render for another block's reply would
    // make the cards anew and drop the keyboard focus from them.
    if (items == _attentionShown && _attentionBlock->property("opacLanguage").toString() == language())
        return;
    _attentionShown = items;
    _attentionBlock->setProperty("opacLanguage", language());
    QLayout* layout = _attentionBlock->layout();
    opacClearLayout(layout);
    _attentionBlock->setVisible(!items.empty());
    if (items.empty())
        return;
    auto* heading = new OpacElidedText(OpacStrings::get(language(), QStringLiteral("needsAttention")), 2,
                                       _attentionBlock);
    heading->setObjectName(QStringLiteral("home-attention-heading"));
    QFont font = heading->font();
    font.setPixelSize(22);
    font.setWeight(QFont::Bold);
    heading->setFont(font);
    layout->addWidget(heading);
    int index = 0;
    for (const Json& item : items) {
        // An entry that is no object is passed over and uses up no number: object, text, object
        // gives home-attention-0 and home-attention-1.
        if (!item.is_object())
            continue;
        auto* card = new AttentionCard(item, onOpenAccount, _attentionBlock);
        card->setObjectName(QStringLiteral("home-attention-%1").arg(index++));
        layout->addWidget(card);
    }
}

// The phase picks what is seen: the strip while waiting, the error state after a failure, the
// sections once answered, with the offline notice above them when the reply is marked as cached.
// Error state and notice are made when first needed and afterwards only shown or hidden.
void HomePage::renderHome() {
    const QString lang = language();
    const HomeRequest::Phase phase = _home.phase;
    _gap->setVisible(phase == HomeRequest::Phase::waiting);
    // The error state keeps the language it was made in, so a failure under another one replaces
    // it. The first time `_error` is null, which delete accepts.
    if (phase == HomeRequest::Phase::failed && (!_error || _errorLanguage != lang)) {
        delete _error;
        _error = opacLoadErrorState(this, _gap->parentWidget(), QStringLiteral("home-error"),
                                    [this] { refresh(); });
        _errorLanguage = lang;
        static_cast<QVBoxLayout*>(_gap->parentWidget()->layout())->insertWidget(1, _error);
    }
    if (_error)
        _error->setVisible(phase == HomeRequest::Phase::failed);
    const bool answered = phase == HomeRequest::Phase::answered;
    const bool offline = answered && jsonFlag(_home.reply, "_offlineCached");
    if (offline && !_notice) {
        _notice = new OfflineCacheNotice(lang, _gap->parentWidget());
        static_cast<QVBoxLayout*>(_gap->parentWidget()->layout())->insertWidget(1, _notice);
    }
    if (_notice)
        _notice->setVisible(offline);
    // The hidden sections keep their books, so an equal reply after a refresh need not rebuild the
    // plain ones.
    if (!answered) {
        _sections->hide();
        return;
    }
    const Json& sections = jsonObject(_home.reply, "sections");
    const bool digital =
        jsonFlag(jsonObject(jsonObject(_home.reply, "configuration"), "features"), "digitalLibrary");
    _newArrivals->section()->setTitle(OpacStrings::get(lang, QStringLiteral("new")));
    _newArrivals->setItems(jsonList(sections, "newArrivals"), digital);
    // When the sections first appear, those that start below the visible part of the page get
    // their cards after the first frame: nobody sees them before scrolling, and the frame with the
    // first screen comes sooner.
    const bool appearing = _sections->isHidden() && isVisible();
    // Listed in the order of the layout, top to bottom; the below-sight test relies on it.
    const std::pair<BookSection*, const char*> plain[] = {
        {_popular, "popular"}, {_staffPicks, "staffPicks"}, {_digitalResources, "digitalResources"}};
    // Once one section starts below sight, those after it do too, since they stand further down;
    // the flag spares measuring them.
    bool belowSight = false;
    for (const auto& [section, key] : plain) {
        section->setTitle(OpacStrings::get(lang, QString::fromLatin1(key)));
        // New arrivals and popular books are filled at once, and only the sections after them are
        // measured. On the next pass the block is no longer hidden, so `appearing` is false and
        // the sections left out get their books.
        if (appearing && section != _popular) {
            // Shown once the first sections hold their cards: each section shown in a visible
            // block would lay out the whole page again.
            _sections->show();
            belowSight = belowSight || startsBelowSight(section);
            if (belowSight) {
                deferBelowSight();
                continue;
            }
        }
        // render() also runs for the replies of the other blocks; comparing first keeps the cards
        // when the catalogue has not changed.
        const Json& items = jsonList(sections, key);
        if (section->items() != items)
            section->setItems(items);
    }
    // Still needed when no section was measured above, as when the page itself is not visible yet.
    _sections->show();
    for (BookSection* section : {_newArrivals->section(), _popular, _staffPicks, _digitalResources})
        section->prefetchCoversInSight();
}

// Opens one round of waiting. The flag keeps a second section of the same pass from connecting the
// triggers twice.
void HomePage::deferBelowSight() {
    if (_fillAfterFrame)
        return;
    // The loader's idle signal merely asks for a repaint; that paint passes through eventFilter(),
    // which finds the loader free and queues the filling. The scroll bar and the timer call
    // fillBelowSight() directly.
    _fillAfterFrame = true;
    // The frame after the last picture has come in; at the latest after a moment, or as soon as
    // the member scrolls.
    _fillTriggers << connect(&OpacImageLoader::instance(), &OpacImageLoader::idle, _sections,
                             qOverload<>(&QWidget::update));
    _fillTriggers << connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
                             &HomePage::fillBelowSight);
    // This timer is not in the list and is not cancelled: if another trigger was faster,
    // fillBelowSight() finds the flag cleared and returns.
    QTimer::singleShot(kFillBelowSightMs, this, &HomePage::fillBelowSight);
}

bool HomePage::startsBelowSight(const BookSection* section) const {
    // Where the section will stand: under the last section shown before it in the block.
    const QWidget* before = nullptr;
    for (const BookSection* shown : {_newArrivals->section(), _popular, _staffPicks, _digitalResources}) {
        if (shown == section)
            break;
        // A hidden section takes no room in the layout, so the last one shown sets the position.
        if (shown->isVisibleTo(_sections))
            before = shown;
    }
    const QWidget* viewport = _scroll->viewport();
    // With nothing shown above it, the section counts as in sight and is filled at once.
    if (!before)
        return false;
    const QPoint end = before->mapTo(viewport, QPoint(0, before->height()));
    // Example with the spacing of 28 and a viewport 700 high: a predecessor ending at 680 puts the
    // section at 708, below sight; one ending at 600 puts it at 628, in sight.
    return end.y() + _sections->layout()->spacing() >= viewport->height();
}

bool HomePage::eventFilter(QObject* watched, QEvent* event) {
    // Once a frame of the block has been drawn with no picture still on its way (those in sight
    // were asked for before it), the sections below are filled after it.
    if (watched == _sections && event->type() == QEvent::Paint && _fillAfterFrame &&
        !OpacImageLoader::instance().busy())
        QMetaObject::invokeMethod(this, &HomePage::fillBelowSight, Qt::QueuedConnection);
    // The filter sees the paint event before the block does, so the event must be passed on for
    // the block to be drawn, and the queued call runs after that. Several paints may queue several
    // calls; the first one clears the flag.
    return QWidget::eventFilter(watched, event);
}

void HomePage::fillBelowSight() {
    if (!_fillAfterFrame)
        return;
    _fillAfterFrame = false;
    // Left connected, later scroll steps would go on calling this method and each idle signal
    // would repaint the block.
    for (const QMetaObject::Connection& trigger : std::as_const(_fillTriggers))
        disconnect(trigger);
    _fillTriggers.clear();
    renderHome(); // with the reply shown now
}

void HomePage::renderPersonalised() {
    // The block appears as soon as the member is known to be signed in, before the reply has
    // brought any books.
    _personalBlock->setVisible(_personalised.has_value());
    // Waiting and failed both lead to sections without items, so a failed request shows no message
    // here.
    const Json& sections = _personalised && _personalised->phase == HomeRequest::Phase::answered
                               ? jsonObject(_personalised->reply, "sections")
                               : jsonObject(Json::object(), "sections");
    const std::pair<BookSection*, const char*> personal[] = {{_recommended, "recommended"},
                                                             {_recentlyViewed, "recentlyViewed"}};
    for (const auto& [section, key] : personal) {
        section->setTitle(OpacStrings::get(language(), QString::fromLatin1(key)));
        const Json& items = jsonList(sections, key);
        if (section->items() != items)
            section->setItems(items);
        section->prefetchCoversInSight();
    }
}

} // namespace opac
