/*
 * Runs the page of member services: a grid of service cards and, below it, the member's own
 * requests. The first showing builds the widgets and starts _load(), which stores the
 * configuration and the request list in _state; render() then brings the widgets in line. Lists
 * are rebuilt only when _dataRevision has moved on, so code that changes what they show must raise
 * it before render(). Deleting goes through _run(), which holds the busy flag, while applications
 * are sent from their dialog. Since the page may close during a wait, coroutines hold a QPointer
 * to it.
 */
#include "services/member_services_page.h"

#include "core/opac_diagnostics.h"
#include "core/opac_paths.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "services/member_service_application_dialog.h"
#include "services/member_service_delete_dialog.h"
#include "services/member_service_request_card.h"
#include "services/member_services.h"
#include "services/member_services_style.h"
#include "services/reading_room_reservation_page.h"
#include "services/settled_reply.h"
#include "widgets/error_state.h"
#include "widgets/opac_confirmation_dialog.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_motion.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_progress_circle.h"
#include "widgets/opac_snack_bar.h"
#include "widgets/opac_theme.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEasingCurve>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <memory>
#include <utility>

namespace opac {

namespace {

// The page of service requests asked for ("perPage=20").
constexpr std::size_t kServiceRequestsPerPage = 20;

// The head of the requests section: the title with its count, and the refresh button at the end of
// the title row from 560 pixels of width, below it at full width on narrower ones.
class RequestsHead : public QWidget {
public:
    // The labels and the button are made by the caller; adding them to the layouts makes them
    // children of this widget. The title row stays in cell 0,0 for good, and just the button
    // moves.
    RequestsHead(QLabel* title, QLabel* count, QPushButton* refresh, QWidget* parent)
        : QWidget(parent), _refresh(refresh) {
        _grid = new QGridLayout(this);
        _grid->setContentsMargins(0, 0, 0, 0);
        _grid->setHorizontalSpacing(10);
        _grid->setVerticalSpacing(10);
        auto* titleRow = new QHBoxLayout();
        titleRow->setSpacing(10);
        titleRow->addWidget(title);
        titleRow->addWidget(count, 0, Qt::AlignVCenter);
        titleRow->addStretch(1);
        _grid->addLayout(titleRow, 0, 0);
        // Gives the button a first place before any width is known. _beside starts false, so this
        // call is not skipped, and the first resize corrects the choice.
        place(true);
    }
    bool buttonBeside() const { return _beside; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place(width() >= 560);
    }

private:
    void place(bool beside) {
        // Resizing calls this again and again, so an unchanged arrangement returns early. The
        // index check makes sure the button really is in the grid before the call is skipped.
        if (beside == _beside && _grid->indexOf(_refresh) >= 0)
            return;
        _beside = beside;
        // Taken out of its old cell first, since a widget must not sit in the grid twice. Below
        // the title it spans both columns and expands, which gives it the full width.
        _grid->removeWidget(_refresh);
        if (beside) {
            _refresh->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
            _grid->addWidget(_refresh, 0, 1);
        } else {
            _refresh->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            _grid->addWidget(_refresh, 1, 0, 1, 2);
        }
    }

    QGridLayout* _grid;
    QPushButton* _refresh;
    bool _beside = false;
};

constexpr OpacGlyph kRefreshGlyph = OpacGlyph::Refresh;

} // namespace

MemberServicesPage::MemberServicesPage(OpacApi* api, std::function<void()> onBack,
                                       std::function<void()> onOpenReadingRoom, QString defaultLibraryId,
                                       bool revealRequests, QWidget* parent)
    : QWidget(parent), api(api), onBack(std::move(onBack)), onOpenReadingRoom(std::move(onOpenReadingRoom)),
      defaultLibraryId(std::move(defaultLibraryId)), revealRequests(revealRequests) {
    setObjectName(QStringLiteral("member-services-page"));
    // Opened as a route the page outlives a switch of the language: its texts follow.
    opacFollowLanguage(this, [this] {
        // Before the first showing there are no widgets to update, and build() will take the right
        // language anyway.
        if (!_started)
            return;
        if (auto* title = findChild<QLabel*>(QStringLiteral("member-services-page-title")))
            title->setText(text(QStringLiteral("services")));
        // render() rebuilds the lists only for a new revision. Without this step the cards would
        // keep their texts in the former language although the data is the same.
        ++_dataRevision;
        render();
    });
}

MemberServicesPage::~MemberServicesPage() = default;

QString MemberServicesPage::text(const QString& key) const {
    return OpacStrings::get(opacLanguageOf(this), key);
}

void MemberServicesPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A page is shown again after being hidden, for example when it is uncovered. The flag keeps
    // it from building its widgets twice and from loading anew each time.
    if (_started)
        return;
    _started = true;
    // Built once the page stands in its window: its texts are in the language found above it.
    build();
    QPointer<MemberServicesPage> self(this);
    // The lambda captures nothing and takes the page as a parameter. Parameters are copied into
    // the coroutine's frame, while captures stay in the lambda object, which is gone before the
    // load ends.
    auto first = [](QPointer<MemberServicesPage> page) -> QCoro::Task<> {
        co_await page->_load();
        // The page may have been closed during the load, so the pointer is tested again. Revealing
        // has to wait until now because the requests section exists only after render() has seen
        // the reply.
        if (page && page->revealRequests)
            page->_revealServiceRequests();
    };
    opacLaunch(first(self), QStringLiteral("Member services"));
}

bool MemberServicesPage::event(QEvent* event) {
    // Dates follow the shell's display format.
    if (event->type() == opacDisplayFormatChangedEvent() && _state.requests) {
        // The dates are fixed text inside the cards, so a new format needs new cards. Before the
        // first successful load there are none, and the event is just passed on.
        ++_dataRevision;
        render();
    }
    return QWidget::event(event);
}

// Creates the fixed parts of the page once: header, busy bar, spinner, error state and an empty
// grid. The cards and the requests section come later from render(), which shows or hides these
// parts according to _state.
void MemberServicesPage::build() {
    QWidget* content = pagestyle::scrollingPageContent(this);
    _scroll = findChild<QScrollArea*>();
    _scroll->setObjectName(QStringLiteral("member-services-page-scroll"));
    auto* centre = new QHBoxLayout(content);
    centre->setContentsMargins(20, 20, 20, 28);
    _column = new QWidget(content);
    _column->setMaximumWidth(1240);
    centre->addWidget(_column);
    auto* column = new QVBoxLayout(_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    // Header card.
    auto* header = new QFrame(_column);
    header->setObjectName(QStringLiteral("member-services-page-header"));
    header->setAttribute(Qt::WA_StyledBackground);
    opacFollowThemeStyle(header, [header] {
        return MemberServicesVisualStyle::from(header).cardSheet(
            QStringLiteral("QFrame#member-services-page-header"));
    });
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(18, 16, 18, 16);
    headerRow->setSpacing(14);
    // A caller that embeds the page passes its own way back; without one the page was opened as a
    // route and closes itself.
    headerRow->addWidget(pagestyle::backButton(header, QStringLiteral("member-services-page-back"), [this] {
        if (onBack)
            onBack();
        else
            opacCloseRoute(this);
    }));
    auto* tile = new QLabel(header);
    tile->setObjectName(QStringLiteral("member-services-page-tile"));
    tile->setFixedSize(48, 48);
    tile->setAlignment(Qt::AlignCenter);
    opacFollowThemeStyle(tile, [tile] {
        return QStringLiteral("QLabel { background: %1; border-radius: 12px; }")
            .arg(MemberServicesVisualStyle::from(tile).iconTile.name(QColor::HexArgb));
    });
    opacSetThemedPixmap(
        tile, servicesglyph::kSparkles, [tile] { return MemberServicesVisualStyle::from(tile).icon; }, 26);
    headerRow->addWidget(tile);
    auto* title = new QLabel(text(QStringLiteral("services")), header);
    title->setObjectName(QStringLiteral("member-services-page-title"));
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setPixelSize(24);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    opacFollowThemeStyle(title, [title] {
        return QStringLiteral("color: %1; background: transparent;")
            .arg(MemberServicesVisualStyle::from(title).titleText.name());
    });
    headerRow->addWidget(title, 1);
    column->addWidget(header);

    _busyBar = new QProgressBar(_column);
    _busyBar->setObjectName(QStringLiteral("member-services-busy"));
    // An empty range makes the bar show endless movement instead of a percentage, as the length of
    // an operation is not known.
    _busyBar->setRange(0, 0);
    _busyBar->setTextVisible(false);
    _busyBar->setFixedHeight(4);
    _busyBar->hide();
    column->addWidget(_busyBar);

    _spinner = new QWidget(_column);
    _spinner->setObjectName(QStringLiteral("member-services-loading"));
    auto* spinnerLayout = new QVBoxLayout(_spinner);
    spinnerLayout->addStretch();
    spinnerLayout->addWidget(new OpacProgressCircle(36, _spinner), 0, Qt::AlignCenter);
    spinnerLayout->addStretch();
    _spinner->setMinimumHeight(320);
    column->addWidget(_spinner);

    // Retrying runs the same load as the first showing. The page travels as a QPointer parameter,
    // so the coroutine's frame holds its own copy.
    _errorState = opacLoadErrorState(this, _column, QStringLiteral("member-services-error"), [this] {
        opacLaunch(
            [](QPointer<MemberServicesPage> page) -> QCoro::Task<> {
                if (page)
                    co_await page->_load();
            }(this),
            QStringLiteral("Member services"));
    });
    _errorState->hide();
    column->addWidget(_errorState);

    _grid = new QWidget(_column);
    _grid->setObjectName(QStringLiteral("member-services-action-grid"));
    // Constructing the layout with _grid as parent installs it there, so the pointer need not be
    // kept; renderCatalogue() fetches it through layout().
    new MemberServicesGridLayout(_grid);
    _grid->hide();
    column->addWidget(_grid);
    column->addStretch(1);
    // Shows the spinner at once, as nothing is loaded yet.
    render();
}

void MemberServicesPage::render() {
    const bool loaded = _state.requests.has_value();
    // One of three views is shown: the spinner before an answer, the error after a failed first
    // load, or the lists. Once requests have been loaded, the lists stay even if a later load
    // fails.
    _spinner->setVisible(!loaded && !_state.failed);
    _errorState->setVisible(!loaded && _state.failed);
    _busyBar->setVisible(_state.busy);
    _grid->setVisible(loaded);
    // Comparing revisions keeps a mere change of the busy flag from rebuilding the cards. Without
    // it the page would lose keyboard focus and flicker each time an operation starts or ends.
    if (loaded && _shownRevision != _dataRevision) {
        _shownRevision = _dataRevision;
        // The lists are made afresh: the member keeps the place they were reading at.
        const int position = _scroll->verticalScrollBar()->value();
        renderCatalogue();
        renderRequests();
        // New widgets change the scroll range only when their posted layout requests are handled.
        // Those are delivered first, since a position set against a range still too short would be
        // cut off at its maximum.
        QTimer::singleShot(0, this, [this, position] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            _scroll->verticalScrollBar()->setValue(position);
        });
    }
    // Enabled states follow the busy flag without rebuilding anything.
    for (MemberServiceActionCard* card : _cards) {
        // The card itself does not tell whether its service is offered, so renderCatalogue()
        // leaves that in a property. A service that is not offered stays disabled when the busy
        // flag clears.
        const bool offered = card->property("offered").toBool();
        card->button()->setEnabled(offered && !_state.busy);
    }
    // Null when there are no requests, because the button belongs to the requests section.
    if (_refresh)
        _refresh->setEnabled(!_state.busy);
    for (MemberServiceRequestCard* card : _requestCards)
        card->setBusy(_state.busy);
}

void MemberServicesPage::renderCatalogue() {
    const Json& reply = *_state.requests;
    QLayout* grid = _grid->layout();
    // Old cards leave the layout and disappear right away, but deleteLater() puts off their
    // destruction to the event loop, so a click handler of a card can still finish.
    for (MemberServiceActionCard* card : _cards) {
        grid->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    _cards.clear();
    // Copied out of the reply because the click action below keeps the list. A later load replaces
    // _state.requests, and a reference into it would dangle.
    QList<Json> libraries;
    for (const Json& library : jsonList(reply, "libraries"))
        libraries.append(library);
    for (const MemberServiceDescriptor& service : memberServiceCatalogue()) {
        const QString type = QString::fromLatin1(service.type);
        const bool offered = memberServiceOffered(reply, type);
        std::function<void()> action;
        // The reading room has a page of its own for booking. The other services share one
        // application dialog, told apart by type.
        if (type == QLatin1String("readingRoom")) {
            action = [this] { openReadingRoom(); };
        } else {
            action = [this, type, libraries] {
                opacLaunch(_serviceApplication(type, libraries), QStringLiteral("Member services"));
            };
        }
        // A service that is not offered keeps its card but gets an empty action, and its help text
        // says that it is not available.
        auto* card = new MemberServiceActionCard(
            memberServiceCardGlyph(type), text(QString::fromLatin1(service.titleKey)),
            text(offered ? QString::fromLatin1(service.helpKey) : QStringLiteral("serviceNotOffered")),
            offered ? action : std::function<void()>(), _grid);
        card->setObjectName(type + QStringLiteral("-service-card"));
        card->setProperty("offered", offered);
        grid->addWidget(card);
        card->show();
        _cards.append(card);
    }
}

void MemberServicesPage::renderRequests() {
    const Json& reply = *_state.requests;
    // The cards and the two controls are children of the section and go with it. Their pointers
    // are cleared here because render() walks through them afterwards and would otherwise reach
    // destroyed widgets.
    if (_requestsSection) {
        _requestsSection->hide();
        _requestsSection->deleteLater();
        _requestsSection = nullptr;
        _count = nullptr;
        _refresh = nullptr;
        _requestCards.clear();
    }
    // With no requests the whole section is left out, including its title and refresh button.
    const Json& items = jsonList(reply, "items");
    if (items.empty())
        return;
    auto* section = new QWidget(_column);
    section->setObjectName(QStringLiteral("member-service-requests-section"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->setSpacing(12);
    auto* title = new QLabel(text(QStringLiteral("myServiceRequests")), section);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    _count = new QLabel(memberServiceRequestCount(reply), section);
    _count->setObjectName(QStringLiteral("member-service-request-count"));
    _count->setTextFormat(Qt::PlainText);
    _count->setAlignment(Qt::AlignCenter);
    _count->setMinimumWidth(28);
    // A pill: the style drops a corner radius above half the height.
    _count->setFixedHeight(22);
    // The label is copied into the closure under its own name. Reading the member instead would
    // find null or another label after the next rebuild.
    opacFollowThemeStyle(_count, [count = _count] {
        const OpacColorScheme scheme = opacSchemeOf(count);
        return QStringLiteral("QLabel { background: %1; color: %2; border-radius: 11px; padding: 0 9px;"
                              " font-weight: 700; }")
            .arg(scheme.secondaryContainer.name(), scheme.onSecondaryContainer.name());
    });
    _refresh = new QPushButton(text(QStringLiteral("refreshRequests")), section);
    _refresh->setObjectName(QStringLiteral("member-service-refresh-requests"));
    _refresh->setCursor(Qt::PointingHandCursor);
    _refresh->setAutoDefault(false);
    _refresh->setMinimumHeight(36);
    opacFollowThemeStyle(_refresh, [refresh = _refresh] {
        const OpacColorScheme scheme = opacSchemeOf(refresh);
        return QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                              " border-radius: 18px; min-height: 20px; padding: 7px 16px; font-weight: 600; }"
                              "QPushButton:hover { background: %3; }"
                              "QPushButton:disabled { color: %4; border-color: %5; }")
            .arg(scheme.primary.name(), scheme.outline.name(),
                 opacWithAlpha(scheme.primary, 0.08).name(QColor::HexArgb),
                 opacWithAlpha(scheme.onSurface, 0.38).name(QColor::HexArgb),
                 opacWithAlpha(scheme.onSurface, 0.12).name(QColor::HexArgb));
    });
    opacSetThemedIcon(
        _refresh, kRefreshGlyph, [refresh = _refresh] { return opacPrimary(refresh); }, 18);
    // Refreshing does not set the busy flag, so clicks in quick succession can start several
    // loads; the ticket in _load() lets only the newest one fill the page.
    connect(_refresh, &QPushButton::clicked, this, [this] {
        opacLaunch(
            [](QPointer<MemberServicesPage> page) -> QCoro::Task<> {
                if (page)
                    co_await page->_load();
            }(this),
            QStringLiteral("Member services"));
    });
    layout->addWidget(new RequestsHead(title, _count, _refresh, section));
    for (const Json& request : items) {
        // The delete action holds its own copy of the request, since the reply it came from can be
        // replaced while the card is still there.
        auto* card = new MemberServiceRequestCard(
            request,
            [this, request] {
                opacLaunch(_deleteServiceRequest(request), QStringLiteral("Member services"));
            },
            section);
        layout->addWidget(card);
        _requestCards.append(card);
    }
    // Placed directly below the grid by its index, because the column ends in a stretch and a
    // section added at the end would come after it.
    static_cast<QVBoxLayout*>(_column->layout())
        ->insertWidget(_column->layout()->indexOf(_grid) + 1, section);
    _requestsSection = section;
}

// Fetches both replies and fills _state from them only when both succeeded. The result is true for
// a successful load, and a failure is shown on the page instead of thrown to the caller.
QCoro::Task<bool> MemberServicesPage::_load() {
    QPointer<MemberServicesPage> self(this);
    // Numbers this load so that it can tell after the waits whether a newer one has begun.
    const int ticket = ++_loadTicket;
    _state.loading = true;
    OpacApi* client = api;
    // Both tasks are created before the first wait, so the two requests run side by side.
    // settleReply turns a failure into a value, which lets the second reply be collected even when
    // the first one failed.
    QCoro::Task<SettledReply> configuration = settleReply(client->get(QStringLiteral("/configuration")));
    QCoro::Task<SettledReply> requests =
        settleReply(client->get(QStringLiteral("/service-requests?page=1&perPage=20")));
    const SettledReply configured = co_await std::move(configuration);
    SettledReply listed = co_await std::move(requests);
    // This test comes before the ticket check because _loadTicket itself belongs to the page.
    if (!self)
        co_return false;
    // If load 1 is still waiting when load 2 starts, _loadTicket is 2 and load 1 ends here. A slow
    // old reply thus cannot overwrite a newer list.
    if (ticket != _loadTicket)
        co_return !configured.failure && !listed.failure; // a newer load is current: its replies are shown
    _state.loading = false;
    if (!listed.failure) {
        try {
            // Called for its check alone: an exception over the shape of "items" is turned into a
            // failure here, before the reply can reach _state and the cards.
            opacReplyObjects(listed.value, "items");
        } catch (const std::exception&) {
            listed.failure = std::current_exception();
        }
    }
    // A failed list is a failed load: shown as an empty one, every service would read as not offered
    // and the member's own requests would be gone.
    const std::exception_ptr failure = configured.failure ? configured.failure : listed.failure;
    // When both requests fail, the configuration's error is the one that is shown.
    if (failure) {
        if (_state.requests) {
            // A later load failed: the lists stay, the failure is reported.
            opacErrorSnackBar(this, opacErrorText(failure, text(QStringLiteral("requestFailed"))),
                              opacLanguageOf(this));
        } else {
            // On a first load there is nothing to keep, so the error state with its retry takes
            // the place of the spinner.
            _state.failed = true;
        }
        render();
        co_return false;
    }
    // Both replies are stored together, so the lists and the time zones that openReadingRoom()
    // looks up come from the same load.
    _state.failed = false;
    _state.configuration = configured.value;
    _state.requests = std::move(listed.value);
    // One page of 20 was asked for: a longer list is not kept.
    if (auto items = _state.requests->find("items");
        _state.requests->is_object() && items != _state.requests->end())
        jsonKeepHead(*items, kServiceRequestsPerPage);
    // Raised after the new data is in place and before render(), which would otherwise keep the
    // old cards.
    ++_dataRevision;
    render();
    co_return true;
}

// Scrolls to the requests section. With animations it runs to the end of the page first and then
// back to the section; without them it jumps there directly.
void MemberServicesPage::_revealServiceRequests() {
    QPointer<MemberServicesPage> self(this);
    // The delay matters when this follows render(), which restores the old scroll position in a
    // zero timer of its own. That timer was started earlier and fires first, so it does not undo
    // the scrolling.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->_scroll)
            return;
        // The lists were just rebuilt: let their layouts settle before measuring.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QScrollBar* bar = self->_scroll->verticalScrollBar();
        // Measured against the scrolled content, so the result does not depend on the present
        // position. It is held within the bar's range: a section at 800 with a maximum of 500
        // gives 500.
        const auto sectionTop = [self]() -> std::optional<int> {
            if (!self || !self->_requestsSection)
                return std::nullopt;
            QScrollBar* bar = self->_scroll->verticalScrollBar();
            const int y = self->_requestsSection->mapTo(self->_scroll->widget(), QPoint(0, 0)).y();
            return qBound(bar->minimum(), y, bar->maximum());
        };
        if (!opacAnimationsEnabled()) {
            // Without a section the page goes to its end, as there is no better target.
            bar->setValue(sectionTop().value_or(bar->maximum()));
            return;
        }
        auto* toEnd = new QPropertyAnimation(bar, "value", self);
        toEnd->setDuration(260);
        toEnd->setEasingCurve(QEasingCurve::OutCubic);
        toEnd->setEndValue(bar->maximum());
        // The target is measured only now, since a load during the first 260 milliseconds may have
        // moved or replaced the section. If the section is gone, the page stays at the end.
        connect(toEnd, &QPropertyAnimation::finished, self, [self, bar, sectionTop] {
            const std::optional<int> top = sectionTop();
            if (!self || !top)
                return;
            auto* toSection = new QPropertyAnimation(bar, "value", self);
            toSection->setDuration(320);
            toSection->setEasingCurve(QEasingCurve::OutCubic);
            toSection->setEndValue(*top);
            toSection->start(QAbstractAnimation::DeleteWhenStopped);
        });
        toEnd->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

// Runs one operation that changes data, with the page marked busy throughout. An exception from it
// becomes an error message and a false result, so callers need no handler of their own.
QCoro::Task<bool> MemberServicesPage::_run(std::function<QCoro::Task<>()> operation) {
    QPointer<MemberServicesPage> self(this);
    _state.busy = true;
    render();
    std::exception_ptr failure;
    try {
        co_await operation();
    } catch (...) {
        // The exception is only stored here because co_await is not allowed inside a handler and
        // the page must be checked before anything is shown.
        failure = std::current_exception();
    }
    // The outcome of the operation is still reported when the page has gone; just its display is
    // skipped.
    if (!self)
        co_return !failure;
    // The reload is launched and not awaited, so the caller gets its answer without waiting for
    // the new list. Its failure is reported by _load() and does not turn a successful operation
    // into a failed one.
    if (!failure)
        opacLaunch(
            [](QPointer<MemberServicesPage> page) -> QCoro::Task<> {
                if (page)
                    co_await page->_load();
            }(self),
            QStringLiteral("Member services"));
    else
        opacErrorSnackBar(this, opacErrorText(failure, text(QStringLiteral("requestFailed"))),
                          opacLanguageOf(this));
    _state.busy = false;
    render();
    co_return !failure;
}

QCoro::Task<> MemberServicesPage::_deleteServiceRequest(Json request) {
    QPointer<MemberServicesPage> self(this);
    const QString code = memberServiceConfirmationCode(request);
    // An empty code could never be confirmed in the dialog, and a busy page already has an
    // operation under way.
    if (code.isEmpty() || _state.busy)
        co_return;
    const std::optional<QString> typed = co_await askMemberServiceDeletion(this, code);
    // Cancelling returns no text, which is different from an empty text and ends the deletion
    // without a message.
    if (!self || !typed)
        co_return;
    const QString id = jsonText(request, "id");
    // The body carries what the member typed, not the code worked out above. It is built before
    // _run() so that the operation owns its data and does not depend on the page.
    const Json body = memberServiceDeleteBody(request, *typed);
    OpacApi* client = api;
    // The inner lambda has no captures and gets the client, path and body as parameters, which are
    // copied into its coroutine frame. A coroutine using the outer captures would depend on how
    // long the std::function lives.
    std::function<QCoro::Task<>()> operation = [client, id, body]() -> QCoro::Task<> {
        return [](OpacApi* client, QString path, Json body) -> QCoro::Task<> {
            co_await client->deleteRequest(path, body);
        }(client, opacServiceRequestPath(id), body);
    };
    const bool deleted = co_await _run(operation);
    // The success may arrive after the page has closed, so the page is checked again before the
    // message is shown on it.
    if (deleted && self)
        opacSuccessSnackBar(this, text(QStringLiteral("serviceRequestDeleted")), opacLanguageOf(this));
}

// Opens the application dialog and waits until it closes. The dialog calls the submit handler,
// which leaves its result in _submitted, and only then does this method scroll to the new request.
QCoro::Task<> MemberServicesPage::_serviceApplication(QString type, QList<Json> libraries) {
    QPointer<MemberServicesPage> self(this);
    // Cleared for each dialog, or a cancelled one would scroll the page because of an earlier
    // success.
    _submitted = false;
    OpacApi* client = api;
    // Sends the application; once the library has it, the page reloads (its own failure is its own).
    MemberServiceApplicationDialog::SubmitHandler submit = [self, client](Json application) -> QCoro::Task<> {
        return [](QPointer<MemberServicesPage> page, OpacApi* client, Json application) -> QCoro::Task<> {
            const QString type = jsonText(application, "type");
            opacLaunch(
                _logMemberService(QStringLiteral("Member service application requested type=%1 library_id=%2")
                                      .arg(type, jsonText(application, "libraryId"))),
                QStringLiteral("Member services"));
            // An exception from the post leaves the handler and reaches whoever awaits it; the
            // completion entry, the reload and _submitted are then skipped. The log entries are
            // launched separately, so sending does not wait for them.
            co_await client->post(QStringLiteral("/service-requests"), application);
            opacLaunch(_logMemberService(QStringLiteral("Member service application completed type=") + type),
                       QStringLiteral("Member services"));
            if (!page)
                co_return;
            // Awaited so that the list is up to date before _submitted is set. The result of the
            // load is not looked at: the application has been accepted even if the refresh fails.
            co_await page->_load();
            if (page)
                page->_submitted = true;
        }(self, client, std::move(application));
    };
    auto* dialog = new MemberServiceApplicationDialog(type, libraries, submit, defaultLibraryId, this);
    co_await opacAwaitDialog(dialog);
    // The page is tested first because _submitted is one of its members.
    if (self && _submitted)
        _revealServiceRequests();
}

// Logging is a side matter: a standard exception from it ends in the debug output and does not
// reach the application being sent.
QCoro::Task<> MemberServicesPage::_logMemberService(QString text) {
    try {
        co_await OpacDiagnostics::log(text);
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("Member service diagnostic unavailable: ") +
                                  opacErrorLogText(error);
    }
}

void MemberServicesPage::openReadingRoom() {
    // An owner that handles the reading room itself takes over completely, and no route is opened
    // here.
    if (onOpenReadingRoom) {
        onOpenReadingRoom();
        return;
    }
    if (!_state.requests)
        return;
    const Json& libraries = jsonList(*_state.requests, "libraries");
    // The booking page is opened for the first library of the reply. The copy keeps its values
    // apart from _state, and an empty object stands in when the list is empty.
    const Json first = libraries.empty() ? Json::object() : libraries.front();
    const QString libraryId = jsonText(first, "id");
    // The close callback is needed to construct the page and yet has to point to it. The shared
    // holder solves this: it is empty at first, filled after construction, and turns null by
    // itself when the page is destroyed.
    auto holder = std::make_shared<QPointer<QWidget>>();
    auto* page = new ReadingRoomReservationPage(api,
                                                [holder] {
                                                    if (*holder)
                                                        opacCloseRoute(*holder);
                                                },
                                                libraryId, jsonText(first, "name"), {}, {});
    *holder = page;
    // A route shows dates in local time; the booking day must still be the library's own.
    OpacDisplayFormat format;
    // The time zone is looked up in the configuration by library id, as the two replies each have
    // their own list of libraries.
    const Json configuration = _state.configuration.value_or(Json::object());
    for (const Json& library : jsonList(configuration, "libraries")) {
        if (jsonText(library, "id") == libraryId)
            format.timezone = jsonText(library, "timezone").trimmed();
    }
    // The tenant's zone applies when the library is not found or its zone is blank. If that is
    // blank too, the format goes out with an empty zone.
    if (format.timezone.isEmpty())
        format.timezone = jsonText(jsonObject(configuration, "tenant"), "timezone").trimmed();
    // Set before the route is pushed, so the page already has the library's time zone when it is
    // first shown.
    opacSetDisplayFormatOn(page, format);
    opacPushRoute(this, page);
}

} // namespace opac
