/*
 * Builds a library member's account screen from one JSON reply to /account and swaps it for a
 * full-page list when a tile is activated. The first show calls refresh(), which takes a new
 * ticket, draws the loading bar and starts _load(); a reply whose ticket is still current goes
 * into _state, and render() draws from it. In render() an open list comes first, then loading,
 * failure and the overview. Overview widgets are disposable: a change of width, display format or
 * list discards them and builds them again. The coroutines guard the page with a QPointer, because
 * it can be destroyed while they wait.
 */
#include "account/account_page.h"

#include "account/account_membership_progress.h"
#include "account/account_password_dialog.h"
#include "account/account_records_page.h"
#include "account/opac_account_link.h"
#include "account/opac_currency.h"
#include "core/opac_display.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "widgets/error_state.h"
#include "widgets/opac_accessible.h"
#include "widgets/opac_clear_layout.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_flow_layout.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_keyboard.h"
#include "widgets/opac_member_avatar.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_snack_bar.h"
#include "widgets/opac_theme.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace opac {

namespace {

constexpr OpacGlyph kWallet = OpacGlyph(0xe850);
constexpr OpacGlyph kBookmarkOutline = OpacGlyph(0xe867);
constexpr OpacGlyph kBadge = OpacGlyph(0xea67);
constexpr OpacGlyph kLock = OpacGlyph(0xe897);

// Plain text at the layout's start edge (a Latin name or e-mail in an Arabic page starts at the
// right), unless it is centred. A run of characters without a space breaks anywhere rather than
// widen the card.
QLabel* label(const QString& text, QWidget* parent, int pixelSize = 0, bool bold = false,
              bool centred = false) {
    auto* l = new QLabel(opacBreakableText(text), parent);
    // Names and other texts of the reply reach this label, so markup in them has to show as typed
    // characters; QLabel would otherwise guess the format and might render it as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (centred)
        l->setAlignment(Qt::AlignCenter);
    else
        pagestyle::alignToLayoutStart(l);
    // A pixelSize of 0 and bold false leave the inherited font as it is, so a plain caption
    // follows the application's font size while headings and values fix their own.
    QFont font = l->font();
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    if (bold)
        font.setWeight(QFont::Bold);
    l->setFont(font);
    return l;
}

QString orDash(const QString& value) {
    // A value of nothing but spaces counts as empty; any other value is returned with its spaces,
    // since the trimmed copy serves the test alone.
    return value.trimmed().isEmpty() ? QStringLiteral("\u2014") : value;
}

qint64 countOf(const Json& object, std::string_view key) {
    // The numbers on the tiles are the lengths of the lists in the reply, not separate counters,
    // so the metrics, the reading summary and the activity links agree with one another.
    return qint64(jsonList(object, key).size());
}

// A date of the member's record as the library writes dates; a dash when it is missing or empty.
QString memberDate(const Json& member, std::string_view key, const OpacDisplayFormat& format) {
    const Json& value = jsonMember(member, key);
    return value.is_null() ? QStringLiteral("\u2014") : orDash(opacDisplayDate(value, format));
}

// The rail: a diagonal gradient of the brand colour towards a deep blue.
class ProfileRail : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The brand colour is read at each paint rather than stored, so a repaint after a theme
        // change picks up the new one.
        const QColor primary = opacPrimary(this);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, primary);
        gradient.setColorAt(1, opacBlend(QColor(0xFF10243A), 0.58, primary));
        QPainterPath path;
        path.addRoundedRect(rect(), 18, 18);
        // The clip keeps the decorative circles inside the rounded corners. Both reach past the
        // rail: the first starts at -60, and on a rail 283 px wide the second spans x 183 to 343.
        painter.setClipPath(path);
        painter.fillPath(path, gradient);
        painter.setPen(QPen(QColor(255, 255, 255, 31), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(-60, -60, 190, 190));
        painter.drawEllipse(QRectF(width() - 100, height() - 100, 160, 160));
    }
};

// A metric: an accent stripe on the leading edge, icon, label above value, chevron.
class MetricLink : public QFrame {
public:
    MetricLink(const QString& key, OpacGlyph glyph, std::function<QColor()> accent, const QString& name,
               const QString& value, std::function<void()> onTap, QWidget* parent)
        : QFrame(parent), _accent(std::move(accent)), _onTap(std::move(onTap)) {
        setObjectName(key);
        setProperty("opacCard", true);
        setMinimumHeight(132);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        opacMarkActivates(this);
        // The children are hidden from assistive technology below, so the name has to carry both
        // the caption and the value, as in "Holds: 3".
        setAccessibleName(name + QStringLiteral(": ") + value);
        // One button that does what a click does; its name says all that is drawn inside.
        opacSetAccessibleRole(this, QAccessible::Button, [this] {
            // The callback may be empty; this path, the mouse and the keyboard each test it before
            // calling.
            if (_onTap)
                _onTap();
        });
        opacHideAccessibleChildren(this);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(20, 16, 16, 16);
        row->setSpacing(14);
        auto* icon = new QLabel(this);
        icon->setFixedSize(46, 46);
        icon->setAlignment(Qt::AlignCenter);
        // From the constructor's body on, use _accent: the accent parameter was moved from in the
        // initialiser list and may be empty. It is a function rather than a colour so that
        // theme-dependent accents can be worked out again.
        opacSetThemedPixmap(icon, glyph, _accent, 24);
        opacFollowThemeStyle(icon, [this] {
            return QStringLiteral("background: %1; border-radius: 12px;")
                .arg(opacWithAlpha(_accent(), 0.14).name(QColor::HexArgb));
        });
        row->addWidget(icon);
        auto* column = new QVBoxLayout();
        column->addStretch();
        column->addWidget(label(name, this));
        auto* number = label(value, this, 24, true);
        number->setObjectName(key + QStringLiteral("-value"));
        column->addWidget(number);
        column->addStretch();
        row->addLayout(column, 1);
        auto* chevron = new QLabel(this);
        opacSetThemedDirectionalPixmap(chevron, OpacGlyph::ChevronRight, _accent, 22);
        row->addWidget(chevron);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QFrame::paintEvent(event);
        QPainter painter(this);
        // The stripe is painted by hand, so it has to be mirrored by hand too. In a tile 278 px
        // wide it starts at x 0 in a left-to-right layout and at x 274 in a right-to-left one; it
        // stops 8 px short of the top and bottom.
        const QRect stripe = layoutDirection() == Qt::RightToLeft ? QRect(width() - 4, 8, 4, height() - 16)
                                                                  : QRect(0, 8, 4, height() - 16);
        painter.fillRect(stripe, _accent());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && _onTap)
            _onTap();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (opacIsActivationKey(event) && _onTap)
            _onTap();
        else
            QFrame::keyPressEvent(event);
    }

private:
    std::function<QColor()> _accent;
    std::function<void()> _onTap;
};

// A fixed-width box holding `child`, for the flowing rows of tiles.
QWidget* sized(QWidget* child, int width) {
    // No wrapper is made: the width is fixed on the child itself, which is returned so that the
    // call can sit inside addWidget(). A negative width from a narrow layout becomes 0.
    child->setFixedWidth(qMax(0, width));
    return child;
}

} // namespace

AccountPage::AccountPage(OpacApi* api, std::function<void()> onOpenCard, QWidget* parent)
    : QWidget(parent), api(api), _onOpenCard(std::move(onOpenCard)) {
    setObjectName(QStringLiteral("account-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The overview and an open list share this layout as siblings. render() adds the list when one
    // is opened and shows one of the two at a time, so _overviewHost lives as long as the page and
    // only its content is rebuilt.
    _overviewHost = new QWidget(this);
    layout->addWidget(_overviewHost);
    _overview = pagestyle::scrollingPageContent(_overviewHost);
    _overviewColumn = new QVBoxLayout(_overview);
    _overviewColumn->setContentsMargins(20, 20, 20, 20);
    _overviewColumn->setSpacing(0);
    // Pull-to-refresh has no desktop gesture: F5 loads the account again.
    auto* reload = new QShortcut(QKeySequence(Qt::Key_F5), _overviewHost);
    // The shortcut belongs to _overviewHost, not to the page, so it fires while the focus is in
    // the overview and leaves F5 alone inside an open list. Alt+Left below belongs to the whole
    // page, because it has to work from within the list.
    reload->setContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QShortcut::activated, this, [this] { refresh(); });
    auto* back = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    back->setContext(Qt::WidgetWithChildrenShortcut);
    connect(back, &QShortcut::activated, this, [this] { backRequested(); });
}

QString AccountPage::text(const char* key) const {
    // The language is looked up at each call, but the widgets keep the string they were built
    // with; a label shows another language only after it has been built again.
    return OpacStrings::get(opacLanguageOf(this), QString::fromLatin1(key));
}

void AccountPage::setOnOpenCard(std::function<void()> onOpenCard) {
    // The card button exists only while there is a callback, so a rebuild is needed just when the
    // callback appears or disappears. Replacing one callback by another needs none, as the button
    // reads _onOpenCard when clicked. With a list open the rebuild waits for closeList(), which
    // renders anyway.
    const bool changed = bool(_onOpenCard) != bool(onOpenCard);
    _onOpenCard = std::move(onOpenCard);
    if (_started && changed && !_state.listKind)
        render();
}

void AccountPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Loading waits for the first show, and later shows keep what is already there. _started also
    // stops the other handlers from rendering before there has been a load.
    if (_started)
        return;
    _started = true;
    refresh();
}

bool AccountPage::event(QEvent* event) {
    if (event->type() == opacDisplayFormatChangedEvent() && _started) {
        // The open list shows dates too: it gets the news as well.
        if (_records) {
            // render() keeps an open list of the same kind as it is, so without this the list
            // would go on showing dates in the old format. A new event is sent rather than the one
            // still being handled here.
            QEvent forwarded(event->type());
            QCoreApplication::sendEvent(_records, &forwarded);
        }
        render();
    }
    return QWidget::event(event);
}

void AccountPage::mouseReleaseEvent(QMouseEvent* event) {
    // The back button is used up only when it closed a list. On the overview the event goes on to
    // the base class, so that an enclosing widget can use it for its own navigation.
    if (event->button() == Qt::BackButton && backRequested())
        return;
    QWidget::mouseReleaseEvent(event);
}

void AccountPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The cards have fixed widths worked out in render(), so a new content width means a rebuild,
    // while a change of height alone does not. An open list is left alone; closeList() renders the
    // overview at the width it then finds.
    if (_started && !_records && pagestyle::scrollingContentWidth(this) != _renderedWidth)
        render();
}

bool AccountPage::backRequested() {
    // The return value says whether there was a list to close, so a caller can go back one level
    // further when it is false.
    if (!_state.listKind)
        return false;
    closeList();
    return true;
}

void AccountPage::refresh() {
    // Each load has its own number, and only the newest may write its result. If F5 is pressed
    // twice and the loads get tickets 4 and 5, the reply to 4 finds 5 in _state and is dropped,
    // even when it arrives last.
    _state.ticket = ++_tickets;
    _state.done = false;
    _state.failed = false;
    render();
    opacLaunch(_load(_state.ticket), QStringLiteral("Account"));
}

QCoro::Task<> AccountPage::_load(int ticket) {
    // The page may be destroyed during the request. Until self has been tested after the wait, the
    // code touches nothing but locals of the coroutine.
    QPointer<AccountPage> self(this);
    Json reply;
    bool failed = false;
    try {
        const QString path = QStringLiteral("/account");
        reply = co_await api->get(path);
        // A reply without a member object, or with fines or a summary of another type, is malformed.
        if (!jsonMember(reply, "member").is_object())
            failed = true;
        for (std::string_view key : {"fines", "readingSummary"}) {
            // Null is accepted for these two, so a member without fines or a reading summary still
            // gets an overview; a string, number or list in their place fails the whole load.
            const Json& value = jsonMember(reply, key);
            if (!value.is_null() && !value.is_object())
                failed = true;
        }
    } catch (const std::exception&) {
        failed = true;
    }
    // The order matters: _state belongs to the page, so self has to be tested before the ticket is
    // read. An outdated reply leaves without rendering, because the newer load will do that.
    if (!self || _state.ticket != ticket)
        co_return;
    _state.done = true;
    _state.failed = failed;
    // A reply that failed the checks is not kept; an empty object takes its place. render() stops
    // at the error state before anything reads it.
    _state.reply = failed ? Json::object() : std::move(reply);
    render();
}

void AccountPage::openList(const QString& kind, const QString& title) {
    // The focus has to be read before render(), because hiding the overview takes the focus away
    // from the tile that opened the list.
    QWidget* focus = QApplication::focusWidget();
    const bool focusedHere = focus && isAncestorOf(focus);
    _listOpener = OpacFocusReturn(focusedHere ? focus : nullptr);
    _state.listKind = kind;
    _state.listTitle = title;
    render();
    // As a route does: the focus goes into the list (its back button) rather than on through the
    // window from the tile that was hidden.
    if (focusedHere) {
        // The list may be closed or replaced before the queued call runs, so it is held by a
        // QPointer and not by a plain pointer.
        QTimer::singleShot(0, this, [records = QPointer<AccountRecordsPage>(_records)] {
            if (QWidget* first = records ? opacFirstFocusable(records) : nullptr)
                first->setFocus(Qt::OtherFocusReason);
        });
    }
}

void AccountPage::closeList() {
    // The kind has to be cleared before render(), which would otherwise take the list branch again
    // and keep the list on screen.
    _state.listKind.reset();
    _state.listTitle.clear();
    render();
    // Once the rebuilt overview is shown; where the list was opened with the pointer, nothing.
    QTimer::singleShot(0, this,
                       [opener = std::exchange(_listOpener, OpacFocusReturn(nullptr))] { opener.restore(); });
}

QCoro::Task<> AccountPage::changePassword() {
    QPointer<AccountPage> self(this);
    std::optional<OpacPasswordEntries> entries = co_await showOpacPasswordDialog(this);
    // This covers two endings of the dialog: the page went away while it was open, or it was left
    // without entries. Neither sends a request.
    if (!self || !entries)
        co_return;
    Json body{{"current_password", entries->currentPassword.toStdString()},
              {"password", entries->password.toStdString()},
              {"password_confirmation", entries->confirmPassword.toStdString()}};
    // The entries are needed no longer once the body is built, so they are released here instead
    // of staying in the coroutine for the length of the request; the body itself is moved into the
    // call.
    entries.reset();
    QString message;
    // The fallback text is fetched before the request because text() needs the page, which may be
    // gone by the time the catch block runs.
    const QString failed = text("requestFailed");
    try {
        const QString path = QStringLiteral("/account/password");
        const Json reply = co_await api->post(path, std::move(body));
        message = jsonText(reply, "message");
    } catch (const std::exception& error) {
        message = opacErrorText(error, failed);
    }
    if (self)
        opacPlainSnackBar(this, message);
}

void AccountPage::render() {
    if (_state.listKind) {
        // A list of the same kind is kept, so a render() caused by a finished load or a format
        // change does not throw away what the member is doing in it. Another kind replaces the
        // page, as kind and title are given at construction.
        if (!_records || _records->kind != *_state.listKind) {
            delete _records;
            _records = new AccountRecordsPage(
                api, *_state.listKind, _state.listTitle, [this] { closeList(); }, this);
            layout()->addWidget(_records);
        }
        _overviewHost->hide();
        _records->show();
        return;
    }
    if (_records) {
        _records->hide();
        // closeList() can be called from the list page's own callback, so the page must outlive
        // this call; it is hidden now and deleted when control is back in the event loop.
        _records->deleteLater();
        _records = nullptr;
    }
    _overviewHost->show();
    opacClearLayout(_overviewColumn);
    // The width is noted at every rebuild, also for the loading and error states, because
    // resizeEvent() compares against it to decide whether the next rebuild is due.
    _renderedWidth = pagestyle::scrollingContentWidth(this);
    if (!_state.done) {
        auto* bar = new QProgressBar(_overview);
        bar->setObjectName(QStringLiteral("account-loading"));
        // Equal limits turn a QProgressBar into a busy indicator, which suits a request whose
        // length is unknown.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedSize(140, 4);
        _overviewColumn->addStretch();
        _overviewColumn->addWidget(bar, 0, Qt::AlignCenter);
        _overviewColumn->addStretch();
        return;
    }
    if (_state.failed) {
        _overviewColumn->addWidget(
            opacLoadErrorState(this, _overview, QStringLiteral("account-error"), [this] { refresh(); }));
        _overviewColumn->addStretch();
        return;
    }
    // The 40 px are the left and right margins of _overviewColumn. A content width of 900 gives
    // 860, one of 300 is raised to 320 and gives 280, and one of 1600 stops at 1200 and is
    // centred. The parts choose their layout by this figure, so the 820 px limit is reached at a
    // content width of 860.
    const int width = qMin(qMax(_renderedWidth, 320) - 40, 1200);
    auto* column = new QWidget(_overview);
    column->setObjectName(QStringLiteral("account-overview"));
    column->setFixedWidth(width);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    renderOverview(columnLayout, width);
    _overviewColumn->addWidget(column, 0, Qt::AlignHCenter);
    _overviewColumn->addStretch();
}

// The overview, from the top of the screen: the profile card, the three metrics, the reading
// summary and the activity links. The parts are made in this order, which is the order of the tab
// chain.
void AccountPage::renderOverview(QVBoxLayout* column, int width) {
    // render() installed this layout on the column widget, so that widget becomes the parent of
    // every part and the whole overview hangs from it.
    QWidget* parent = column->parentWidget();
    column->addWidget(profileCard(parent, width));
    column->addSpacing(14);
    column->addWidget(metrics(parent, width));
    column->addSpacing(18);
    column->addWidget(readingSummary(parent, width));
    column->addSpacing(18);
    column->addWidget(label(text("accountActivity"), parent, 18, true));
    column->addSpacing(10);
    column->addWidget(activityLinks(parent, width));
}

void AccountPage::keepChoicesOf(const AccountPage* old) {
    if (!old || !old->_state.listKind)
        return;
    // These pairs match those passed to listOpener() in metrics() and activityLinks(). A kind
    // missing from the table would not be carried over: the loop would end and the new page would
    // stay on its overview.
    static const std::pair<const char*, const char*> kListTitles[] = {{"loans", "currentLoans"},
                                                                      {"holds", "holds"},
                                                                      {"transactions", "transactionHistory"},
                                                                      {"loanHistory", "loanHistory"}};
    for (const auto& [kind, titleKey] : kListTitles) {
        if (*old->_state.listKind == QLatin1String(kind)) {
            // The title is looked up again by its key instead of being copied from the old page,
            // so it is in this page's language. openList() renders at once, which is why _records
            // can take over the old list's choices on the next lines.
            openList(QLatin1String(kind), text(titleKey));
            if (_records)
                _records->keepChoicesOf(old->_records);
            return;
        }
    }
}

std::function<void()> AccountPage::listOpener(const char* kind, const char* titleKey) {
    // Kind and title are copied into the callback, so it does not depend on the pointers passed
    // in. The title is in the language current when the tile was built.
    const QString k = QLatin1String(kind);
    const QString t = text(titleKey);
    return [this, k, t] { openList(k, t); };
}

// The profile card: the rail and the details side by side from 820 px, stacked below.
QWidget* AccountPage::profileCard(QWidget* parent, int width) {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("account-overview-card"));
    card->setProperty("opacCard", true);
    const bool wide = width >= 820;
    // At a width of 860 the rail gets 283 px and the panel the remaining 577; at 1200 a third
    // would be 396, so the limit of 340 applies and the panel gets 860. Subtracting the rail makes
    // the two fill the card exactly, whatever the rounding did.
    const int railWidth = wide ? qMin(int(0.33 * width), 340) : width;
    const int panelWidth = wide ? width - railWidth : width;
    // The cast gives both branches of the conditional a common type; pointers to the two sibling
    // layout classes have none of their own.
    QBoxLayout* cardLayout = wide ? static_cast<QBoxLayout*>(new QHBoxLayout(card)) : new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);
    cardLayout->addWidget(profileRail(card, railWidth, wide));
    cardLayout->addWidget(detailsPanel(card, panelWidth));
    return card;
}

// The rail: the photo in its ring, status, name, member type and plan, the card and password buttons.
QWidget* AccountPage::profileRail(QWidget* card, int railWidth, bool wide) {
    const Json member = jsonMember(_state.reply, "member");
    auto* rail = new ProfileRail(card);
    rail->setObjectName(QStringLiteral("account-profile-rail"));
    rail->setFixedWidth(railWidth);
    if (wide)
        rail->setMinimumHeight(380);
    auto* railColumn = new QVBoxLayout(rail);
    railColumn->setContentsMargins(24, 28, 24, 28);
    railColumn->setSpacing(8);
    railColumn->addStretch();
    auto* ring = new QWidget(rail);
    ring->setFixedSize(112, 112);
    // The radius is half of 112, which makes the square a circle. The 5 px margins leave 102 px
    // inside, twice the 51 passed to the avatar.
    ring->setStyleSheet(QStringLiteral("background: rgba(255,255,255,87); border-radius: 56px;"));
    auto* ringLayout = new QVBoxLayout(ring);
    ringLayout->setContentsMargins(5, 5, 5, 5);
    ringLayout->addWidget(
        new OpacMemberAvatar(jsonMember(member, "photoUrl"), jsonMember(member, "name"), 51, 48, ring));
    railColumn->addWidget(ring, 0, Qt::AlignHCenter);
    const QString statusText = orDash(jsonText(member, "status"));
    auto* status = label(statusText, rail, 12, true, true);
    status->setObjectName(QStringLiteral("account-member-status"));
    status->setStyleSheet(
        QStringLiteral("color: white; background: rgba(255,255,255,46); border-radius: 11px;"
                       " padding: 3px 12px;"));
    status->setWordWrap(false);
    // One line inside the rail's padding and the pill's, the whole status in the tooltip when cut.
    const QString statusShown =
        status->fontMetrics().elidedText(statusText, Qt::ElideRight, qMax(0, railWidth - 48 - 24));
    status->setText(statusShown);
    if (statusShown != statusText)
        status->setToolTip(pagestyle::plainToolTip(statusText));
    // The accessible name is the whole status, so shortening the visible text takes nothing away
    // from a screen reader.
    status->setAccessibleName(statusText);
    railColumn->addWidget(status, 0, Qt::AlignHCenter);
    // Two lines at most, the whole name in its tooltip: the rail is narrow and a name can be long.
    auto* name = opacElidedWithTip(orDash(jsonText(member, "name")), 2, rail);
    name->setObjectName(QStringLiteral("account-member-name"));
    name->setAlignment(Qt::AlignHCenter);
    name->setColor(Qt::white);
    QFont nameFont = name->font();
    nameFont.setPixelSize(22);
    nameFont.setWeight(QFont::Bold);
    name->setFont(nameFont);
    railColumn->addWidget(name);
    const QString type = jsonText(member, "memberType");
    for (const QString& line :
         {type.trimmed().isEmpty() ? text("member") : type, orDash(jsonText(member, "membershipPlan"))}) {
        auto* shown = opacElidedWithTip(line, 2, rail);
        shown->setAlignment(Qt::AlignHCenter);
        shown->setColor(Qt::white);
        railColumn->addWidget(shown);
    }
    railColumn->addSpacing(10);
    // Inside this lambda, text is the parameter and hides the member function of that name, so
    // callers pass a string already looked up.
    auto railButton = [&](const QString& key, const QString& text, OpacGlyph glyph,
                          std::function<void()> run) {
        auto* button = new QPushButton(text, rail);
        button->setObjectName(key);
        button->setMinimumHeight(44);
        button->setMaximumWidth(230);
        button->setAccessibleName(text);
        button->setIcon(opacGlyphIcon(glyph, QColor(0xFF10243A), 20));
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: white; color: #10243A; border: none;"
                           " border-radius: 22px; padding: 8px 18px; font-weight: 700; }"
                           "QPushButton:hover, QPushButton:focus { background: #E8F1F8; }"));
        connect(button, &QPushButton::clicked, this, std::move(run));
        railColumn->addWidget(button, 0, Qt::AlignHCenter);
        // Together with the maximum of 230 this gives buttons of one width whatever their text:
        // 230 px on a rail of 283, and between 222 and 230 px on one of 270.
        button->setMinimumWidth(qMin(230, railWidth - 48));
    };
    if (_onOpenCard)
        railButton(QStringLiteral("account-open-card"), text("card"), kBadge, [this] {
            // The member is read at the click, so a callback replaced since the button was built
            // is the one that runs.
            if (_onOpenCard)
                _onOpenCard();
        });
    railButton(QStringLiteral("account-change-password"), text("changePassword"), kLock,
               [this] { opacLaunch(changePassword(), QStringLiteral("Account password")); });
    railColumn->addStretch();
    return rail;
}

// The details panel: the heading with the member number, the membership's validity and the vitals.
QWidget* AccountPage::detailsPanel(QWidget* card, int panelWidth) {
    const Json member = jsonMember(_state.reply, "member");
    const auto validity = calculateAccountMembershipProgress(jsonMember(member, "memberSince"),
                                                             jsonMember(member, "expiryDate"));
    auto* panel = new QWidget(card);
    panel->setObjectName(QStringLiteral("account-details-panel"));
    panel->setFixedWidth(panelWidth);
    auto* panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(28, 28, 28, 28);
    panelColumn->setSpacing(14);
    auto* headingRow = new QWidget(panel);
    auto* headingFlow = new OpacFlowLayout(headingRow, 10, 8);
    headingFlow->setRowAlignment(Qt::AlignJustify);
    headingFlow->addWidget(label(text("myAccount"), headingRow, 14, true));
    auto* number = label(orDash(jsonText(member, "memberNumber")), headingRow, 0, true);
    number->setObjectName(QStringLiteral("account-member-number"));
    number->setWordWrap(false);
    number->setMaximumWidth(260);
    opacFollowThemeStyle(number, [number] {
        const OpacColorScheme s = opacSchemeOf(number);
        return QStringLiteral("background: %1; color: %2; border-radius: 12px; padding: 4px 12px;")
            .arg(s.secondaryContainer.name(), s.onSecondaryContainer.name());
    });
    headingFlow->addWidget(number);
    panelColumn->addWidget(headingRow);
    auto* divider = new QFrame(panel);
    divider->setFixedHeight(1);
    opacFollowThemeStyle(divider, [divider] {
        return QStringLiteral("background: %1;").arg(opacSchemeOf(divider).outlineVariant.name());
    });
    panelColumn->addWidget(divider);
    if (validity)
        panelColumn->addWidget(membershipValidity(panel, *validity));
    // The dates are shown once: in the validity box when the period can be worked out, otherwise
    // as tiles of their own, so that a member with only one usable date still sees it.
    panelColumn->addWidget(vitalTiles(panel, panelWidth, !validity));
    panelColumn->addStretch();
    return panel;
}

// The membership's validity: its period, the days remaining (or expired) and a bar of what remains.
QWidget* AccountPage::membershipValidity(QWidget* panel, const AccountMembershipProgress& validity) {
    const Json member = jsonMember(_state.reply, "member");
    const OpacDisplayFormat format = opacDisplayFormatOf(this);
    auto* box = new QFrame(panel);
    box->setObjectName(QStringLiteral("account-membership-validity"));
    const bool expired = validity.expired;
    opacFollowThemeStyle(box, [box, expired] {
        const OpacColorScheme s = opacSchemeOf(box);
        const QColor tone = expired ? s.error : s.primary;
        // The rule names this one frame because QLabel is a QFrame too; a plain QFrame rule would
        // also draw the border around each label inside.
        return QStringLiteral("QFrame#account-membership-validity { background: %1; border: 1px solid %2;"
                              " border-radius: 14px; }")
            .arg(opacWithAlpha(tone, 0.07).name(QColor::HexArgb),
                 opacWithAlpha(tone, 0.25).name(QColor::HexArgb));
    });
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(16, 14, 16, 14);
    boxColumn->setSpacing(12);
    auto* top = new QWidget(box);
    auto* topFlow = new OpacFlowLayout(top, 12, 6);
    topFlow->setRowAlignment(Qt::AlignJustify);
    auto* left = new QWidget(top);
    left->setFixedWidth(230);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->addWidget(label(text("membershipStatus"), left, 0, true));
    auto* period = label(memberDate(member, "memberSince", format) + QStringLiteral(" \u2013 ") +
                             memberDate(member, "expiryDate", format),
                         left);
    period->setObjectName(QStringLiteral("account-membership-period"));
    leftColumn->addWidget(period);
    topFlow->addWidget(left);
    auto* remaining =
        label(expired ? text("membershipExpired")
                      : opacFillFirst(text("daysRemaining"),
                                      {{QStringLiteral("count"), QString::number(validity.remainingDays)}}),
              top, 0, true);
    remaining->setObjectName(QStringLiteral("account-membership-remaining"));
    remaining->setWordWrap(false);
    opacFollowThemeStyle(remaining, [remaining, expired] {
        const OpacColorScheme s = opacSchemeOf(remaining);
        return QStringLiteral("color: %1;").arg((expired ? s.error : s.primary).name());
    });
    topFlow->addWidget(remaining);
    boxColumn->addWidget(top);
    auto* bar = new QProgressBar(box);
    bar->setObjectName(QStringLiteral("account-membership-progress"));
    bar->setRange(0, 1000);
    // A thousand steps move the bar more finely than percent would. With 90 of 365 days left the
    // fraction is about 0.2466, so the bar stands at 247 and the description says 25%. A period
    // that has not begun yet is already limited to 1 and fills the bar.
    bar->setValue(int(std::lround(validity.remainingFraction * 1000)));
    bar->setTextVisible(false);
    bar->setFixedHeight(8);
    bar->setAccessibleName(text("membershipValidityProgress"));
    bar->setAccessibleDescription(QString::number(std::lround(validity.remainingFraction * 100)) +
                                  QLatin1Char('%'));
    opacFollowThemeStyle(bar, [bar, expired] {
        const OpacColorScheme s = opacSchemeOf(bar);
        return QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 4px; }"
                              "QProgressBar::chunk { background: %2; border-radius: 4px; }")
            .arg(s.surfaceContainerHighest.name(), (expired ? s.error : s.primary).name());
    });
    boxColumn->addWidget(bar);
    return box;
}

// The vitals: member id, e-mail, phone, type, plan, (without a validity box, its dates) and the home
// library, two tiles a row where the panel has room.
QWidget* AccountPage::vitalTiles(QWidget* panel, int panelWidth, bool withDates) {
    const Json member = jsonMember(_state.reply, "member");
    const OpacDisplayFormat format = opacDisplayFormatOf(this);
    // The 56 px are the panel's two side margins. A panel of 860 leaves 804, so two tiles of 397
    // px and their 10 px gap fill a row; a panel of 577 leaves 521, too little for two, and each
    // tile takes the full width.
    const int inner = qMax(0, panelWidth - 56);
    const int tileWidth = inner >= 560 ? (inner - 10) / 2 : inner;
    QList<std::pair<const char*, QString>> vitals = {
        {"memberId", orDash(jsonText(member, "memberNumber"))},
        {"emailAddress", orDash(jsonText(member, "email"))},
        {"phone", orDash(jsonText(member, "phone"))},
        {"memberType", orDash(jsonText(member, "memberType"))},
        {"membershipPlan", orDash(jsonText(member, "membershipPlan"))},
    };
    if (withDates) {
        vitals.append({"memberSince", memberDate(member, "memberSince", format)});
        vitals.append({"membershipExpiry", memberDate(member, "expiryDate", format)});
    }
    vitals.append({"homeLibrary", orDash(jsonText(member, "libraryName"))});
    auto* tiles = new QWidget(panel);
    auto* tileFlow = new OpacFlowLayout(tiles, 10, 10);
    for (const auto& [key, value] : vitals) {
        auto* tile = new QFrame(tiles);
        // The key serves twice, as the text to look up for the caption and as the end of the
        // object names, so renaming one changes both.
        tile->setObjectName(QStringLiteral("account-vital-") + QLatin1String(key));
        opacFollowThemeStyle(tile, [tile] {
            const OpacColorScheme s = opacSchemeOf(tile);
            return QStringLiteral("QFrame { background: %1; border-radius: 12px; }")
                .arg(opacBlend(s.secondaryContainer, 0.25, s.card).name());
        });
        auto* tileColumn = new QVBoxLayout(tile);
        tileColumn->setContentsMargins(14, 10, 14, 10);
        auto* caption = label(text(key), tile, 12);
        opacFollowThemeStyle(caption, [caption] {
            return QStringLiteral("color: %1; background: transparent;")
                .arg(opacSchemeOf(caption).mutedText.name());
        });
        tileColumn->addWidget(caption);
        auto* shown = opacElidedWithTip(value, 2, tile);
        QFont bold = shown->font();
        bold.setWeight(QFont::Bold);
        shown->setFont(bold);
        shown->setObjectName(QStringLiteral("account-vital-value-") + QLatin1String(key));
        tileColumn->addWidget(shown);
        tileFlow->addWidget(sized(tile, tileWidth));
    }
    return tiles;
}

// The three metrics: current loans, holds and the amount outstanding, each opening its list.
QWidget* AccountPage::metrics(QWidget* parent, int width) {
    const Json& reply = _state.reply;
    const Json& fines = jsonObject(reply, "fines");
    const QString outstanding = formatOpacCurrencyMinor(
        jsonMember(fines, "outstandingMinor"), opacLanguageOf(this), jsonMember(fines, "currencyCode"));
    // The gaps of 12 px are taken off before dividing, and integer division rounds down so that a
    // row never overflows. At 860 each metric gets 278 px, 858 with the gaps; at 500 two of 244 px
    // share a row and the third wraps.
    const int metricWidth = width >= 760 ? (width - 24) / 3 : width >= 480 ? (width - 12) / 2 : width;
    auto* metrics = new QWidget(parent);
    auto* metricFlow = new OpacFlowLayout(metrics, 12, 12);
    metricFlow->addWidget(
        sized(new MetricLink(
                  QStringLiteral("account-metric-loans"), OpacGlyph::MenuBook,
                  [metrics] { return opacSchemeOf(metrics).primary; }, text("currentLoans"),
                  QString::number(countOf(reply, "loans")), listOpener("loans", "currentLoans"), metrics),
              metricWidth));
    metricFlow->addWidget(sized(
        new MetricLink(
            QStringLiteral("account-metric-holds"), kBookmarkOutline, [] { return QColor(0xFF6366F1); },
            text("holds"), QString::number(countOf(reply, "holds")), listOpener("holds", "holds"), metrics),
        metricWidth));
    metricFlow->addWidget(sized(new MetricLink(
                                    QStringLiteral("account-metric-outstanding"), kWallet,
                                    [] { return QColor(0xFFD97706); }, text("outstanding"), outstanding,
                                    listOpener("transactions", "transactionHistory"), metrics),
                                metricWidth));
    return metrics;
}

// The reading summary: its heading, then borrowed this year, active loans and active holds, in one row
// with the heading from 820 px, else below it.
QWidget* AccountPage::readingSummary(QWidget* parent, int width) {
    const Json& reply = _state.reply;
    const Json& summary = jsonObject(reply, "readingSummary");
    auto* reading = new QFrame(parent);
    reading->setObjectName(QStringLiteral("account-reading-summary"));
    reading->setProperty("opacCard", true);
    const int readingInner = width - 40;
    auto* readingLayout = new QVBoxLayout(reading);
    readingLayout->setContentsMargins(20, 20, 20, 20);
    readingLayout->setSpacing(14);
    auto* headingBox = new QWidget(reading);
    auto* headingLayout = new QHBoxLayout(headingBox);
    headingLayout->setContentsMargins(0, 0, 0, 0);
    auto* bookIcon = new QLabel(headingBox);
    bookIcon->setFixedSize(46, 46);
    bookIcon->setAlignment(Qt::AlignCenter);
    opacSetThemedPixmap(
        bookIcon, OpacGlyph::MenuBook, [bookIcon] { return opacSchemeOf(bookIcon).primary; }, 24);
    headingLayout->addWidget(bookIcon, 0, Qt::AlignTop);
    auto* headingText = new QVBoxLayout();
    headingText->addWidget(label(text("readingSummary"), headingBox, 18, true));
    headingText->addWidget(label(text("readingSummaryIntro"), headingBox));
    headingLayout->addLayout(headingText, 1);
    // Without a numeric year in the summary the caption uses the current year in local time,
    // unlike the membership days, which are counted in UTC.
    const qint64 year = jsonMember(summary, "year").is_number()
                            ? jsonInt(summary, "year")
                            : OpacPlatform::now().toLocalTime().date().year();
    const std::pair<QString, QString> stats[] = {
        {opacFillFirst(text("borrowedThisYear"), {{QStringLiteral("year"), QString::number(year)}}),
         QString::number(jsonInt(summary, "borrowedThisYear"))},
        {text("activeLoans"), QString::number(countOf(reply, "loans"))},
        {text("activeHolds"), QString::number(countOf(reply, "holds"))},
    };
    auto stat = [&](const QString& name, const QString& value, int i) {
        auto* box = new QFrame(reading);
        box->setObjectName(QStringLiteral("account-reading-stat-%1").arg(i));
        box->setMinimumHeight(70);
        opacFollowThemeStyle(box, [box] {
            const OpacColorScheme s = opacSchemeOf(box);
            return QStringLiteral("QFrame { background: %1; border-radius: 12px; }")
                .arg(opacBlend(s.primary, 0.08, s.card).name());
        });
        auto* boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(14, 10, 14, 10);
        auto* caption = label(name, box);
        // The frame's QFrame rule reaches these labels as well, since QLabel derives from QFrame;
        // without a transparent background each would paint its own rounded box.
        caption->setStyleSheet(QStringLiteral("background: transparent;"));
        boxColumn->addWidget(caption);
        auto* number = label(value, box, 22, true);
        number->setStyleSheet(QStringLiteral("background: transparent;"));
        number->setObjectName(QStringLiteral("account-reading-stat-value-%1").arg(i));
        boxColumn->addWidget(number);
        return box;
    };
    if (width >= 820) {
        auto* row = new QHBoxLayout();
        row->setSpacing(10);
        row->addWidget(headingBox, 2);
        row->addSpacing(14);
        for (int i = 0; i < 3; ++i)
            row->addWidget(stat(stats[i].first, stats[i].second, i), 1);
        readingLayout->addLayout(row);
    } else {
        readingLayout->addWidget(headingBox);
        auto* statsBox = new QWidget(reading);
        auto* statsFlow = new OpacFlowLayout(statsBox, 10, 10);
        // This is measured inside the card's 20 px side margins. A width of 700 leaves 660, which
        // gives three boxes of 213 px; below 520 px each box takes a row of its own.
        const int statWidth = readingInner >= 520 ? (readingInner - 20) / 3 : readingInner;
        for (int i = 0; i < 3; ++i)
            statsFlow->addWidget(sized(stat(stats[i].first, stats[i].second, i), statWidth));
        readingLayout->addWidget(statsBox);
    }
    return reading;
}

// The activity links: circulation (loans, holds and, where it is kept, the loan history) and
// financial (the transactions), side by side from 760 px.
QWidget* AccountPage::activityLinks(QWidget* parent, int width) {
    const Json& reply = _state.reply;
    const QString loans = QString::number(countOf(reply, "loans"));
    const QString holds = QString::number(countOf(reply, "holds"));
    // The 14 px gap is taken off first, so at 860 each group gets 423 px. Below 760 px the groups
    // stack at full width.
    const int groupWidth = width >= 760 ? (width - 14) / 2 : width;
    auto* groups = new QWidget(parent);
    auto* groupFlow = new OpacFlowLayout(groups, 14, 14);
    auto* circulation = new OpacAccountLinkGroup(text("circulationActivity"), groups);
    circulation->addTile(new OpacAccountNavTile(QStringLiteral("account-link-loans"), text("currentLoans"),
                                                loans, listOpener("loans", "currentLoans")));
    circulation->addTile(new OpacAccountNavTile(QStringLiteral("account-link-holds"), text("holds"), holds,
                                                listOpener("holds", "holds")));
    // The history tile depends on this flag and not on the list: an enabled but empty history
    // still gets its tile, with a count of 0.
    if (jsonMember(reply, "historyEnabled") == Json(true))
        circulation->addTile(new OpacAccountNavTile(
            QStringLiteral("account-link-loan-history"), text("loanHistory"),
            QString::number(countOf(reply, "loanHistory")), listOpener("loanHistory", "loanHistory")));
    groupFlow->addWidget(sized(circulation, groupWidth));
    auto* financial = new OpacAccountLinkGroup(text("financialActivity"), groups);
    financial->addTile(
        new OpacAccountNavTile(QStringLiteral("account-link-transactions"), text("transactionHistory"),
                               QString::number(countOf(jsonObject(reply, "fines"), "transactions")),
                               listOpener("transactions", "transactionHistory")));
    groupFlow->addWidget(sized(financial, groupWidth));
    return groups;
}

} // namespace opac
