/*
 * Runs the booking of a reading-room place: choose a room, day and duration, load the free times,
 * pick a time and a place, reserve, and cancel earlier reservations. The widgets are built once;
 * from then on handlers and coroutines change `_state` and call render, which brings the widgets
 * into line with it. Loading starts with the first show, since the library's day is not known
 * before. Each coroutine that touches the page after a wait first checks a QPointer, because the
 * page can be destroyed meanwhile. Results overtaken by a newer load or by another choice are
 * dropped, and changing room, day or duration discards the times found so far.
 */
#include "services/reading_room_reservation_page.h"

#include "core/opac_diagnostics.h"
#include "core/opac_display.h"
#include "core/opac_paths.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "services/reading_room_booking.h"
#include "services/reading_room_cancel_dialog.h"
#include "services/reading_room_reservation_list.h"
#include "services/reading_room_reservations.h"
#include "services/reading_room_widgets.h"
#include "services/settled_reply.h"
#include "widgets/error_state.h"
#include "widgets/opac_confirmation_dialog.h"
#include "widgets/opac_date_picker.h"
#include "widgets/opac_inline_notice.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_progress_circle.h"
#include "widgets/opac_select_field.h"
#include "widgets/opac_theme.h"

#include <QBoxLayout>
#include <QCoroSignal>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

#include <exception>
#include <utility>

namespace opac {

namespace {

QFrame* card(QWidget* parent, const QString& key) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(key);
    frame->setProperty("opacCard", true);
    return frame;
}

// The filled buttons (show the times, reserve) in the theme in force, again after every switch.
QString filledButtonStyle(const QWidget* page) {
    // The scheme is read on each call; handing this function to opacFollowThemeStyle is what makes
    // a button change with the theme.
    const OpacColorScheme scheme = opacSchemeOf(page);
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 14px;"
                          " padding: 0 16px; font-weight: 600; }\n"
                          "QPushButton:disabled { background: %3; color: %4; }\n")
        .arg(pagestyle::cssColor(scheme.primary), pagestyle::cssColor(scheme.onPrimary),
             pagestyle::cssColor(opacWithAlpha(scheme.onSurface, 0.12)),
             pagestyle::cssColor(opacWithAlpha(scheme.onSurface, 0.38)));
}

} // namespace

ReadingRoomReservationPage::ReadingRoomReservationPage(
    OpacApi* api, std::function<void()> onBack, QString libraryId, std::optional<QString> libraryName,
    QList<Json> libraries, std::function<void(const QString& libraryId)> onLibrarySelected, QWidget* parent)
    : QWidget(parent), api(api), onBack(std::move(onBack)), libraryId(std::move(libraryId)),
      libraryName(std::move(libraryName)), libraries(std::move(libraries)),
      onLibrarySelected(std::move(onLibrarySelected)) {
    setObjectName(QStringLiteral("reading-room-page"));
    // Only the widgets are made here. No request is sent and nothing is rendered before showEvent,
    // which leaves time for keepChoicesOf to take over another page's state.
    build();
    // Opened as a route the page outlives a switch of the language: its texts follow.
    opacFollowLanguage(this, [this] {
        if (_started)
            render();
    });
    // Pull-to-refresh has no desktop gesture: F5 loads the page again.
    auto* refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 works only while the focus is in this page or one of its children, so it does not fire
    // for the rest of the window.
    refresh->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refresh, &QShortcut::activated, this,
            [this] { opacLaunch(_load(), QStringLiteral("Reading Room")); });
}

ReadingRoomReservationPage::~ReadingRoomReservationPage() = default;

QString ReadingRoomReservationPage::text(const char* key) const {
    return OpacStrings::get(opacLanguageOf(this), QString::fromLatin1(key));
}

QString ReadingRoomReservationPage::zone() const {
    return opacDisplayFormatOf(this).timezone;
}

QDate ReadingRoomReservationPage::firstBookableDay() const {
    // Worked out from the clock on each call, so a page left open past midnight offers the new day
    // when the picker is opened next.
    return readingRoomToday(OpacPlatform::now(), zone());
}

QDate ReadingRoomReservationPage::lastBookableDay() const {
    // The span comes from the settings of the last successful load, so the limit can move after a
    // reload.
    return readingRoomLastDay(OpacPlatform::now(), zone(),
                              readingRoomSettings(_state.settings).advanceBookingDays);
}

void ReadingRoomReservationPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget gets a show event each time it reappears; only the first one may choose the day and
    // start the loading.
    if (_started)
        return;
    _started = true;
    // The shell hands its display format to the page area after making the page: the library's day
    // is known only now.
    const QDate kept = _state.date;
    // Today is set first because the comparison below needs it as the lower limit. With today the
    // 17th and 7 days in advance, a kept 20th is restored, while a kept 16th gives way to the
    // 17th.
    _state.date = firstBookableDay();
    if (kept.isValid() && kept >= _state.date && kept <= lastBookableDay())
        _state.date = kept;
    else if (_takenOver)
        commonReset(); // the times and places shown were those of a day no longer bookable
    render();
    // A fresh page always loads. One that took over another page's state loads only if that page
    // was interrupted, since its lists are already there.
    if (!_takenOver || _resume == Resume::Load) {
        opacLaunch(_load(), QStringLiteral("Reading Room"));
    } else if (_resume == Resume::Availability) {
        // Asked again with the old request's own sense of "repeated".
        _state.availabilityShown = _repeatedAvailability;
        // _loadAvailability reads availabilityShown as its own sign of a repeated request before
        // setting it to true, so the flag has to be put back before this call.
        opacLaunch(_loadAvailability(), QStringLiteral("Reading Room"));
    }
}

void ReadingRoomReservationPage::keepChoicesOf(const ReadingRoomReservationPage* old) {
    // Must be called before this page is first shown. The state is taken only from a page that had
    // itself been started and belongs to the same library; otherwise this page starts afresh.
    if (!old || _started || !old->_started || old->libraryId != libraryId)
        return;
    // The page before the switch in full: lists, settings, the chosen room, day, duration, time and
    // place, the notices. Its requests end with it: what one of them was doing is done again.
    _state = old->_state;
    _takenOver = true;
    // The decision reads the old page's flags, not the copy, because the copy is changed on the
    // way.
    const ReadingRoomReservationPageState& was = old->_state;
    if (was.loading || was.reserving || was.cancellingId) {
        // A reservation or cancellation sent may have gone through: the lists tell.
        _resume = Resume::Load;
        // Set at once so that the first render already treats the page as loading, before _load
        // has run.
        _state.loading = true;
    } else if (was.loadingAvailability) {
        // Only reached when no full load is due: a load ends by discarding the times, so asking
        // for them as well would be wasted.
        _resume = Resume::Availability;
        _repeatedAvailability = old->_repeatedAvailability;
    }
    // The coroutines that would clear these flags belong to the old page. Left set, they would
    // keep the buttons disabled here, and _reserve would return without doing anything.
    _state.loadingAvailability = false;
    _state.reserving = false;
    _state.cancellingId.reset();
}

bool ReadingRoomReservationPage::event(QEvent* event) {
    // The format brings the time zone and the way periods are written, so what is shown has to be
    // rendered again. Before the start there is nothing to redo, as showEvent reads the format
    // itself.
    if (event->type() == opacDisplayFormatChangedEvent() && _started)
        render();
    return QWidget::event(event);
}

// The page from the top: the spinner of the first load in place of the body, then in the body the
// header, the notices, the steps, the library picker, the states without rooms, the booking card and
// the member's reservations. The parts are made in this order, which is the order of the tab chain.
void ReadingRoomReservationPage::build() {
    QWidget* content = pagestyle::scrollingPageContent(this);
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(24, 20, 24, 28);
    outer->setSpacing(16);
    // The spinner and the body are siblings, and render shows exactly one of them.
    outer->addWidget(buildLoadingSpinner(content));

    _body = new QWidget(content);
    auto* body = new QVBoxLayout(_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(16);
    outer->addWidget(_body);
    outer->addStretch();

    body->addWidget(buildHeader());
    buildNotices(body);
    body->addWidget(buildSteps());
    body->addWidget(buildLibraryPicker());
    buildRoomlessStates(body);
    body->addWidget(buildBookingCard());
    _reservationList = new ReadingRoomReservationList(_body);
    body->addWidget(_reservationList);
}

// The spinner shown instead of the body while the first load runs.
QWidget* ReadingRoomReservationPage::buildLoadingSpinner(QWidget* content) {
    _spinnerPage = new QWidget(content);
    auto* spinnerLayout = new QVBoxLayout(_spinnerPage);
    spinnerLayout->addStretch();
    auto* pageSpinner = new OpacProgressCircle(36, _spinnerPage);
    pageSpinner->setObjectName(QStringLiteral("reading-room-loading"));
    spinnerLayout->addWidget(pageSpinner, 0, Qt::AlignCenter);
    spinnerLayout->addStretch();
    // Gives the stretches above and below the spinner room to centre it; otherwise the page would
    // shrink around it.
    _spinnerPage->setMinimumHeight(320);
    return _spinnerPage;
}

// The header: back button, seat icon, title and introduction.
QWidget* ReadingRoomReservationPage::buildHeader() {
    QFrame* header = card(_body, QStringLiteral("reading-room-header"));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(18, 18, 18, 18);
    headerLayout->setSpacing(14);
    headerLayout->addWidget(pagestyle::backButton(header, QStringLiteral("reading-room-page-back"),
                                                  [this] {
                                                      // Calling an empty std::function throws, so a page
                                                      // made without a way back ignores the click.
                                                      if (onBack)
                                                          onBack();
                                                  }),
                            0, Qt::AlignTop);
    auto* seat = new QLabel(header);
    opacSetThemedPixmap(
        seat, readingroomglyph::kSeat, [this] { return opacPrimary(this); }, 28);
    headerLayout->addWidget(seat, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(4);
    _title = new QLabel(header);
    _title->setObjectName(QStringLiteral("reading-room-title"));
    QFont titleFont = _title->font();
    titleFont.setPixelSize(24);
    titleFont.setWeight(QFont::Bold);
    _title->setFont(titleFont);
    _intro = new QLabel(header);
    _intro->setWordWrap(true);
    titles->addWidget(_title);
    titles->addWidget(_intro);
    headerLayout->addLayout(titles, 1);
    return header;
}

// The error and success notices, in the list after the header; dismissing one clears it.
void ReadingRoomReservationPage::buildNotices(QVBoxLayout* body) {
    const QString language = opacLanguageOf(this);
    _errorNotice = new OpacInlineNotice(language, _body);
    _errorNotice->hide();
    // Dismissing has to clear the state: if only the widget were hidden, the next render would
    // show the notice again.
    connect(_errorNotice, &OpacInlineNotice::dismissed, this, [this] {
        _state.error.reset();
        render();
    });
    body->addWidget(_errorNotice);
    _successNotice = new OpacInlineNotice(language, _body);
    _successNotice->hide();
    connect(_successNotice, &OpacInlineNotice::dismissed, this, [this] {
        _state.notice.reset();
        render();
    });
    body->addWidget(_successNotice);
}

// The four steps of a reservation.
QWidget* ReadingRoomReservationPage::buildSteps() {
    QFrame* progress = card(_body, QStringLiteral("reading-room-progress-card"));
    auto* progressLayout = new QVBoxLayout(progress);
    progressLayout->setContentsMargins(18, 16, 18, 16);
    _steps = new ReadingRoomSteps(progress);
    progressLayout->addWidget(_steps);
    return progress;
}

// The library picker, shown while the page has no library: choosing one asks the shell to open the
// page for it.
QWidget* ReadingRoomReservationPage::buildLibraryPicker() {
    _pickerCard = card(_body, QStringLiteral("reading-room-library-picker"));
    auto* pickerLayout = new QVBoxLayout(_pickerCard);
    pickerLayout->setContentsMargins(24, 24, 24, 24);
    pickerLayout->setSpacing(14);
    auto* pickerIcon = new QLabel(_pickerCard);
    opacSetThemedPixmap(
        pickerIcon, readingroomglyph::kSeat, [this] { return opacPrimary(this); }, 30);
    pickerLayout->addWidget(pickerIcon, 0, Qt::AlignHCenter);
    _pickerText = new QLabel(_pickerCard);
    _pickerText->setAlignment(Qt::AlignCenter);
    _pickerText->setWordWrap(true);
    pickerLayout->addWidget(_pickerText);
    _librarySelect = new OpacSelectField(_pickerCard);
    _librarySelect->setObjectName(QStringLiteral("reading-room-inline-library-select"));
    _librarySelect->setMaximumWidth(420);
    _librarySelect->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* pickerRow = new QHBoxLayout();
    pickerRow->addStretch(0);
    pickerRow->addWidget(_librarySelect, 1);
    pickerRow->addStretch(0);
    pickerLayout->addLayout(pickerRow);
    connect(_librarySelect, &OpacSelectField::changed, this, [this](const QVariant& value) {
        // Taken before the field is put back, because `value` is a reference and may point into
        // the field.
        const QString id = value.toString();
        // The field always reads "Select library"; the shell opens the page anew for the library.
        _librarySelect->setValue(QVariant());
        _librarySelect->setValue(QString());
        // The last step of the handler, since the shell may replace this page during the call.
        if (!id.isEmpty() && onLibrarySelected)
            onLibrarySelected(id);
    });
    return _pickerCard;
}

// A library without rooms, and a failed load with its retry.
void ReadingRoomReservationPage::buildRoomlessStates(QVBoxLayout* body) {
    _noRooms = new OpacEmpty(QString(), readingroomglyph::kRoom, _body);
    _noRooms->setObjectName(QStringLiteral("reading-room-no-rooms"));
    body->addWidget(_noRooms);
    // A failed load is not a library without rooms: it keeps its retry after the notice has gone.
    _loadError = opacLoadErrorState(
        this, _body, QStringLiteral("reading-room-load-error"),
        [this] { opacLaunch(_load(), QStringLiteral("Reading Room")); },
        QStringLiteral("readingRoomLoadFailed"));
    _loadError->hide();
    body->addWidget(_loadError);
}

// The booking card: the form, the available times, the places and the summary with its reserve button.
QWidget* ReadingRoomReservationPage::buildBookingCard() {
    _bookingCard = card(_body, QStringLiteral("reading-room-booking-card"));
    auto* booking = new QVBoxLayout(_bookingCard);
    booking->setContentsMargins(20, 20, 20, 20);
    booking->setSpacing(16);
    booking->addWidget(buildBookingForm());
    booking->addWidget(buildAvailableTimes());
    booking->addWidget(buildPlaces());
    booking->addWidget(buildSummary());
    return _bookingCard;
}

// The form's row: room, date, duration and the button that shows the available times.
QWidget* ReadingRoomReservationPage::buildBookingForm() {
    auto* row = new ReadingRoomFormRow(_bookingCard);
    row->setObjectName(QStringLiteral("reading-room-form"));
    auto menuLook = [this](OpacSelectField* field) {
        field->setMenuColor(opacSelectMenuSurface(this));
        field->setMenuBorderRadius(opacSelectMenuBorderRadius);
        field->setMenuMaxHeight(opacSelectMenuMaxHeight(this));
    };
    _roomSelect = new OpacSelectField(row);
    _roomSelect->setObjectName(QStringLiteral("reading-room-room-select"));
    menuLook(_roomSelect);
    // The times on show belong to the old room, so they go with it. A reply still under way for
    // that room is dropped by the check in _loadAvailability.
    connect(_roomSelect, &OpacSelectField::changed, this, [this](const QVariant& value) {
        _state.roomId = value.toString();
        commonReset();
        render();
    });
    _dateField = new ReadingRoomDateField(row);
    connect(_dateField, &QAbstractButton::clicked, this, [this] { _chooseDate(); });
    _durationSelect = new OpacSelectField(row);
    _durationSelect->setObjectName(QStringLiteral("reading-room-duration-select"));
    menuLook(_durationSelect);
    connect(_durationSelect, &OpacSelectField::changed, this, [this](const QVariant& value) {
        // Read as the same 64-bit type that renderForm puts into the items, so the comparison with
        // the duration choices stays exact.
        _state.durationMinutes = value.toLongLong();
        commonReset();
        render();
    });
    _availabilityButton = new QPushButton(row);
    _availabilityButton->setObjectName(QStringLiteral("reading-room-availability-action"));
    _availabilityButton->setFixedHeight(52);
    _availabilityButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    opacFollowThemeStyle(_availabilityButton, [this] { return filledButtonStyle(this); });
    // The spinner is a child of the button but in no layout; renderForm moves it to its place each
    // time.
    _availabilitySpinner = new OpacProgressCircle(18, _availabilityButton);
    // It appears only while the button is disabled, on the pale disabled background, so it takes
    // the surface's text colour and not that of the filled button.
    _availabilitySpinner->setColor([this] { return opacSchemeOf(this).onSurface; });
    _availabilitySpinner->hide();
    connect(_availabilityButton, &QPushButton::clicked, this,
            [this] { opacLaunch(_loadAvailability(), QStringLiteral("Reading Room availability")); });
    row->add(_roomSelect);
    row->add(_dateField);
    row->add(_durationSelect);
    row->add(_availabilityButton);
    return row;
}

// The available times: heading, the progress of their load, none, or their chips.
QWidget* ReadingRoomReservationPage::buildAvailableTimes() {
    _availabilitySection = new QWidget(_bookingCard);
    auto* available = new QVBoxLayout(_availabilitySection);
    available->setContentsMargins(0, 0, 0, 0);
    available->setSpacing(12);
    _availableHeading = readingRoomSectionHeading(QString(), _availabilitySection);
    available->addWidget(_availableHeading);
    _availabilityProgress = new QProgressBar(_availabilitySection);
    _availabilityProgress->setObjectName(QStringLiteral("reading-room-availability-progress"));
    // An empty range makes Qt draw a moving busy bar instead of a share done.
    _availabilityProgress->setRange(0, 0);
    _availabilityProgress->setTextVisible(false);
    _availabilityProgress->setFixedHeight(4);
    available->addWidget(_availabilityProgress);
    _noSlots = new OpacEmpty(QString(), readingroomglyph::kSeat, _availabilitySection);
    _noSlots->setObjectName(QStringLiteral("reading-room-no-slots"));
    available->addWidget(_noSlots);
    _slotChips = new ReadingRoomWrap(_availabilitySection);
    _slotChips->setObjectName(QStringLiteral("reading-room-slots"));
    available->addWidget(_slotChips);
    return _availabilitySection;
}

// The places of the chosen time: heading and chips.
QWidget* ReadingRoomReservationPage::buildPlaces() {
    _positionSection = new QWidget(_bookingCard);
    auto* positions = new QVBoxLayout(_positionSection);
    positions->setContentsMargins(0, 0, 0, 0);
    positions->setSpacing(12);
    _positionHeading = readingRoomSectionHeading(QString(), _positionSection);
    positions->addWidget(_positionHeading);
    _positionChips = new ReadingRoomWrap(_positionSection);
    _positionChips->setObjectName(QStringLiteral("reading-room-positions"));
    positions->addWidget(_positionChips);
    return _positionSection;
}

// The summary: the place, the time and the price beside the reserve button.
QWidget* ReadingRoomReservationPage::buildSummary() {
    _summary = new QFrame(_bookingCard);
    _summary->setObjectName(QStringLiteral("reading-room-summary"));
    // Naming the frame in the selector keeps background and radius off the labels and the button
    // inside it.
    opacFollowThemeStyle(_summary, [this] {
        return QStringLiteral("QFrame#reading-room-summary { background: %1; border-radius: 14px; }")
            .arg(pagestyle::cssColor(readingRoomPrimaryContainer(this, 0.6)));
    });
    auto* summary = new QHBoxLayout(_summary);
    summary->setContentsMargins(16, 14, 16, 14);
    summary->setSpacing(16);
    auto* summaryTexts = new QVBoxLayout();
    summaryTexts->setSpacing(4);
    _summaryPlace = new QLabel(_summary);
    _summaryPlace->setObjectName(QStringLiteral("reading-room-summary-place"));
    // Table and seat names come from the reply; plain text keeps markup in them from being
    // interpreted.
    _summaryPlace->setTextFormat(Qt::PlainText);
    QFont bold = _summaryPlace->font();
    bold.setBold(true);
    _summaryPlace->setFont(bold);
    _summaryTime = new QLabel(_summary);
    _summaryTime->setObjectName(QStringLiteral("reading-room-summary-time"));
    _summaryTime->setTextFormat(Qt::PlainText);
    _summaryPrice = new QLabel(_summary);
    _summaryPrice->setObjectName(QStringLiteral("reading-room-summary-price"));
    _summaryPrice->setTextFormat(Qt::PlainText);
    summaryTexts->addWidget(_summaryPlace);
    summaryTexts->addWidget(_summaryTime);
    summaryTexts->addWidget(_summaryPrice);
    summary->addLayout(summaryTexts, 1);
    _reserveButton = new QPushButton(_summary);
    _reserveButton->setObjectName(QStringLiteral("reading-room-reserve-action"));
    _reserveButton->setMinimumHeight(44);
    opacFollowThemeStyle(_reserveButton, [this] { return filledButtonStyle(this); });
    _reserveSpinner = new OpacProgressCircle(18, _reserveButton);
    _reserveSpinner->setColor([this] { return opacSchemeOf(this).onSurface; });
    _reserveSpinner->hide();
    connect(_reserveButton, &QPushButton::clicked, this,
            [this] { opacLaunch(_reserve(), QStringLiteral("Reading Room reservation")); });
    summary->addWidget(_reserveButton, 0, Qt::AlignVCenter);
    return _summary;
}

// Drops everything that depends on the chosen room, day and duration: the times, the chosen time
// and the chosen place. Handlers call it after changing one of those, _load after each successful
// reply. It does not render, so the caller has to.
void ReadingRoomReservationPage::commonReset() {
    _state.availabilityShown = false;
    _state.availableSlots.clear();
    // Tells renderAvailability that its chips are out of date; each place that replaces
    // availableSlots must raise this number too.
    ++_slotsRevision;
    _state.selectedSlot.reset();
    _state.selectedPosition.reset();
}

// The one way from `_state` to the widgets. It can be called at any time after build and as often
// as needed, so handlers change the state and call it instead of setting widgets themselves.
void ReadingRoomReservationPage::render() {
    const QString language = opacLanguageOf(this);
    // Only a load with nothing to show hides the body. A reload with rooms on show, or with the
    // library picker open, leaves the page visible and usable.
    const bool waiting = _state.loading && _state.rooms.isEmpty() && !_state.needsLibrary;
    _spinnerPage->setVisible(waiting);
    _body->setVisible(!waiting);

    _title->setText(text("readingRoom"));
    _intro->setText(text("readingRoomIntro"));

    _errorNotice->setVisible(_state.error.has_value());
    if (_state.error) {
        // The object name carries the message, so it changes with each error.
        _errorNotice->setObjectName(QStringLiteral("reading-room-error-") + *_state.error);
        _errorNotice->setNotice(*_state.error, true);
    }
    _successNotice->setVisible(_state.notice.has_value());
    if (_state.notice) {
        _successNotice->setObjectName(QStringLiteral("reading-room-notice-") + *_state.notice);
        _successNotice->setNotice(*_state.notice, false);
    }

    // The steps are derived from the state: a room is chosen, then a time, then a place.
    // Discarding the time or place moves them back without further code.
    _steps->setState(language, !_state.roomId.isEmpty(), _state.selectedSlot.has_value(),
                     _state.selectedPosition.has_value());

    _pickerCard->setVisible(_state.needsLibrary);
    if (_state.needsLibrary) {
        _pickerText->setText(text("readingRoomChooseLibrary"));
        // The first entry has an empty id and is disabled: it serves as the prompt and cannot be
        // picked as a library.
        QList<OpacSelectItem> items{{QString(), text("selectLibrary"), false}};
        for (const Json& library : libraries)
            items.append({jsonText(library, "id"), opacOutsideText(jsonText(library, "name")), true});
        _librarySelect->setItems(items);
        _librarySelect->setValue(QString());
        _librarySelect->setEnabled(bool(onLibrarySelected));
        // Named as the header's library select is: "Select library" is only the choice it shows.
        _librarySelect->trigger()->setAccessibleName(text("library"));
    }

    const bool hasRooms = !_state.rooms.isEmpty();
    // "No rooms" is said only after a load that went through. While an error is shown, or after a
    // failed load whose notice was dismissed, the empty list proves nothing.
    _noRooms->setVisible(!_state.needsLibrary && !hasRooms && !_state.error && !_state.loadFailed);
    _loadError->setVisible(!_state.needsLibrary && !hasRooms && _state.loadFailed);
    if (!hasRooms)
        _noRooms->setMessage(
            opacFill(text("readingRoomNoRoomsForLibrary"),
                     {{QStringLiteral("library"), libraryName ? *libraryName : text("library")}}));
    _bookingCard->setVisible(!_state.needsLibrary && hasRooms);
    // Skipped while the card is hidden; the next render that shows the card fills the form in.
    if (!_state.needsLibrary && hasRooms) {
        renderForm(language);
        renderAvailability(language);
    }

    // The rows are rebuilt on each render, so a change of cancellingId reaches every button. The
    // callback only starts the coroutine; the list does not wait for it.
    _reservationList->setReservations(_state.reservations, _state.cancellingId, language,
                                      opacDisplayFormatOf(this), [this](const Json& reservation) {
                                          opacLaunch(_cancel(reservation),
                                                     QStringLiteral("Reading Room cancellation"));
                                      });
}

void ReadingRoomReservationPage::renderForm(const QString& language) {
    QList<OpacSelectItem> rooms;
    for (const Json& room : _state.rooms)
        rooms.append({jsonText(room, "id"), opacOutsideText(jsonText(room, "name")), true});
    _roomSelect->setDecoration({text("readingRoomChooseRoom"), {}, false, {}});
    _roomSelect->setItems(rooms);
    _roomSelect->setValue(_state.roomId);

    _dateField->setLabel(text("readingRoomChooseDate"));
    _dateField->setDay(_state.date.isValid() ? readingRoomFieldDay(_state.date) : QString());

    // Worked out anew from the settings on each render, so the labels follow the language.
    const QList<ReadingRoomDuration> durations =
        readingRoomDurations(readingRoomSettings(_state.settings), language);
    QList<OpacSelectItem> items;
    // Tells whether the duration in the state is still among the choices.
    bool known = false;
    for (const ReadingRoomDuration& option : durations) {
        items.append({QVariant::fromValue<qlonglong>(option.minutes), option.label, true});
        known = known || option.minutes == _state.durationMinutes;
    }
    // With choices of 60, 120, 180 and 240, a duration of 90 is replaced by 60. This corrects the
    // state during rendering, so that the next request asks for what the field shows. With no
    // choices at all the old value stays.
    if (!known && !durations.isEmpty())
        _state.durationMinutes = durations.first().minutes;
    _durationSelect->setDecoration({text("readingRoomDuration"), {}, false, {}});
    _durationSelect->setItems(items);
    _durationSelect->setValue(QVariant::fromValue<qlonglong>(_state.durationMinutes));

    _availabilityButton->setText(text("readingRoomShowAvailability"));
    // Besides needing a room, the button is blocked during either load: a full load may replace
    // the room and duration, and a second availability request would overlap the first.
    _availabilityButton->setEnabled(!_state.loading && !_state.loadingAvailability &&
                                    !_state.roomId.isEmpty());
    const OpacColorScheme scheme = opacColorScheme(opacIsDark(this));
    // The icon gives way to the spinner, which is moved to the same end of the button below.
    _availabilityButton->setIcon(_state.loadingAvailability
                                     ? QIcon()
                                     : opacGlyphIcon(readingroomglyph::kSearch, scheme.onPrimary, 20));
    _availabilitySpinner->setVisible(_state.loadingAvailability);
    // Centred by height: with the fixed 52 this is (52 - 18) / 2 = 17.
    _availabilitySpinner->move(16, (_availabilityButton->height() - 18) / 2);
}

// Shows the times, the places of the chosen time and the summary. Chips are recreated only when
// their data has changed; on other renders only their checked state is set again.
void ReadingRoomReservationPage::renderAvailability(const QString& language) {
    _availabilitySection->setVisible(_state.availabilityShown);
    _availableHeading->setText(text("readingRoomAvailableTimes"));
    _availabilityProgress->setVisible(_state.loadingAvailability);
    _noSlots->setMessage(text("readingRoomNoSlots"));
    // During a load neither this message nor the chips are shown, only the progress bar, so an
    // empty list is not taken for "no times" too early.
    _noSlots->setVisible(!_state.loadingAvailability && _state.availableSlots.isEmpty());
    _slotChips->setVisible(!_state.loadingAvailability && !_state.availableSlots.isEmpty());
    // A click on a chip ends in this method. Comparing revisions leaves the clicked chip alive
    // during its own signal, and the keyboard focus where it was.
    if (_shownSlotsRevision != _slotsRevision) {
        _shownSlotsRevision = _slotsRevision;
        _slotChips->clear();
        for (int i = 0; i < _state.availableSlots.size(); ++i) {
            // A copy for the click handler, which must not depend on a list that may be replaced.
            const Json slot = _state.availableSlots[i];
            QPushButton* chip = readingRoomChip(readingRoomSlotLabel(slot, language), _slotChips);
            chip->setObjectName(QStringLiteral("reading-room-slot-%1").arg(i));
            // Choosing the chosen time again still starts the place afresh.
            connect(chip, &QPushButton::clicked, this, [this, slot] {
                _state.selectedSlot = slot;
                _state.selectedPosition.reset();
                render();
            });
            _slotChips->add(chip);
        }
    }
    // The checked state follows the state and not the click: pressing a chosen chip again must not
    // leave it unchecked, and the one chosen before has to be released.
    const QList<QWidget*> slotChips = _slotChips->items();
    for (int i = 0; i < slotChips.size() && i < _state.availableSlots.size(); ++i) {
        static_cast<QPushButton*>(slotChips[i])
            ->setChecked(_state.selectedSlot && jsonMember(*_state.selectedSlot, "startsAt") ==
                                                    jsonMember(_state.availableSlots[i], "startsAt"));
    }

    const bool slotChosen = _state.selectedSlot.has_value();
    _positionSection->setVisible(slotChosen);
    _positionHeading->setText(text("readingRoomChoosePosition"));
    // Without a chosen time the list is empty, so no place can be offered for a time that was
    // dropped.
    const QList<Json> positions = slotChosen ? readingRoomSlotPositions(*_state.selectedSlot) : QList<Json>();
    // The key joins the revision with the slot's content. Another time changes the second part, a
    // reload the first even if the slot is the same, and without a time the key is empty; any of
    // these changes renews the chips below.
    const QString positionsKey = slotChosen ? QString::number(_slotsRevision) + u'|' +
                                                  QString::fromStdString(_state.selectedSlot->dump())
                                            : QString();
    if (positionsKey != _shownPositionsKey) {
        _shownPositionsKey = positionsKey;
        _positionChips->clear();
        for (int i = 0; i < positions.size(); ++i) {
            const Json position = positions[i];
            QPushButton* chip = readingRoomChip(readingRoomPositionLabel(position), _positionChips, true);
            chip->setObjectName(QStringLiteral("reading-room-position-%1").arg(i));
            connect(chip, &QPushButton::clicked, this, [this, position] {
                _state.selectedPosition = position;
                render();
            });
            _positionChips->add(chip);
        }
    }
    const QList<QWidget*> positionChips = _positionChips->items();
    for (int i = 0; i < positionChips.size() && i < positions.size(); ++i) {
        // Table and seat must both match, since a seat id alone need not tell two tables apart.
        const bool chosen =
            _state.selectedPosition &&
            jsonMember(*_state.selectedPosition, "tableId") == jsonMember(positions[i], "tableId") &&
            jsonMember(*_state.selectedPosition, "seatId") == jsonMember(positions[i], "seatId");
        static_cast<QPushButton*>(positionChips[i])->setChecked(chosen);
    }

    // The summary and its reserve button need both choices; the dereferences below rely on this
    // test.
    const bool ready = slotChosen && _state.selectedPosition.has_value();
    _summary->setVisible(ready);
    if (ready) {
        _summaryPlace->setText(readingRoomPositionLabel(*_state.selectedPosition));
        _summaryTime->setText(readingRoomSlotTime(*_state.selectedSlot));
        const QString price = readingRoomPositionPrice(*_state.selectedPosition);
        // A place that costs nothing has an empty price, and its line is hidden rather than
        // showing a label without an amount.
        _summaryPrice->setVisible(!price.isEmpty());
        _summaryPrice->setText(text("readingRoomPrice") + QStringLiteral(": ") + price);
    }
    _reserveButton->setText(text("readingRoomReserve"));
    // Having a time and a place is not tested here, because the summary around the button is
    // hidden without them and _reserve tests it again.
    _reserveButton->setEnabled(!_state.reserving);
    const OpacColorScheme scheme = opacColorScheme(opacIsDark(this));
    _reserveButton->setIcon(_state.reserving ? QIcon()
                                             : opacGlyphIcon(OpacGlyph::Check, scheme.onPrimary, 18));
    _reserveSpinner->setVisible(_state.reserving);
    _reserveSpinner->move(14, (_reserveButton->height() - 18) / 2);
}

// Loads rooms and reservations together and replaces both only if both replies are usable. The
// notice is left alone, because _reserve and _cancel set theirs just before they call this.
QCoro::Task<> ReadingRoomReservationPage::_load() {
    QPointer<ReadingRoomReservationPage> self(this);
    // If F5 is pressed during load 1, load 2 raises the counter, and the reply of load 1 is
    // dropped on return because 1 is no longer the newest. The end of load 2 then clears the
    // loading flag.
    const int ticket = ++_loadTicket;
    _state.loading = true;
    _state.error.reset();
    render();
    // Without a library there is nothing to ask for: the picker is shown and no request is sent.
    // The ticket was raised all the same, so an earlier load cannot apply its result afterwards.
    if (libraryId.trimmed().isEmpty()) {
        _state.rooms.clear();
        _state.reservations.clear();
        _state.needsLibrary = true;
        _state.loadFailed = false;
    } else {
        // Both requests are started before either is awaited, so they run side by side.
        // settleReply hands a failure back as a value, so a failed first request does not keep the
        // second from being awaited.
        auto roomsRequest = settleReply(api->get(QStringLiteral("/reading-rooms")));
        auto reservationsRequest = settleReply(api->get(QStringLiteral("/reading-room-reservations")));
        const SettledReply rooms = co_await std::move(roomsRequest);
        const SettledReply reservations = co_await std::move(reservationsRequest);
        // Has to come before the first use of a member, as the page may have been destroyed during
        // either wait.
        if (!self)
            co_return;
        // Only the newest load applies its result and ends the waiting.
        if (ticket != _loadTicket)
            co_return;
        // If both failed, the failure of the rooms is the one reported.
        std::exception_ptr failure = rooms.failure ? rooms.failure : reservations.failure;
        if (!failure) {
            // These calls are made only for the exception they throw on a wrong shape; the lists
            // themselves are read further down. Testing both first keeps a bad second reply from
            // leaving half-replaced data.
            try {
                opacReplyObjects(rooms.value, "items");
                opacReplyObjects(reservations.value, "items");
            } catch (const std::exception&) {
                failure = std::current_exception(); // a reply of the wrong shape
            }
        }
        // Kept apart from the error text, so the retry remains after the member has dismissed the
        // notice.
        _state.loadFailed = bool(failure);
        if (failure) {
            // The lists of the last good load are left as they are, so a failed refresh does not
            // empty the page.
            _state.error = opacErrorText(failure, text("readingRoomLoadFailed"));
        } else {
            _state.needsLibrary = false;
            _state.rooms.clear();
            // Entries that are not objects are skipped here, so the code that shows and searches
            // the rooms can rely on objects.
            for (const Json& room : jsonList(rooms.value, "items")) {
                if (room.is_object())
                    _state.rooms << room;
            }
            _state.settings = jsonObject(rooms.value, "settings");
            _state.reservations = activeReadingRoomReservations(jsonList(reservations.value, "items"));
            // Each successful load returns the duration to the minimum, as the settings may have
            // changed; renderForm corrects it if it is not among the choices.
            _state.durationMinutes = readingRoomSettings(_state.settings).minimumMinutes;
            // The reservations have just been read anew, so times and places found earlier may be
            // out of date and must be asked for again.
            commonReset();
            bool known = false;
            for (const Json& room : std::as_const(_state.rooms))
                known = known || jsonText(room, "id") == _state.roomId;
            // A room chosen before is kept if the reply still lists it; otherwise the first room
            // is taken, so that the form is not left with a room that no longer exists.
            if (!_state.rooms.isEmpty() && !known)
                _state.roomId = jsonText(_state.rooms.first(), "id");
        }
    }
    _state.loading = false;
    render();
}

// Asks for the free times of the current room, day and duration. Choices already made for a time
// or place are dropped first, since the new reply may not contain them.
QCoro::Task<> ReadingRoomReservationPage::_loadAvailability() {
    if (_state.roomId.isEmpty())
        co_return;
    QPointer<ReadingRoomReservationPage> self(this);
    // Must be read before the flag is set below, or each request would count as a repeated one.
    // The copy in `_repeatedAvailability` lets keepChoicesOf hand the answer to a page that
    // replaces this one.
    const bool repeated = _state.availabilityShown;
    _repeatedAvailability = repeated;
    _state.loadingAvailability = true;
    _state.availabilityShown = true;
    _state.error.reset();
    _state.selectedSlot.reset();
    _state.selectedPosition.reset();
    render();
    // The reply is kept only while the room, day and duration it was asked for are still chosen.
    const QString roomId = _state.roomId;
    const QDate date = _state.date;
    const std::int64_t minutes = _state.durationMinutes;
    // Reads members through `this`, so after a wait it may be called only once `self` has been
    // checked.
    auto unchanged = [&] {
        return _state.roomId == roomId && _state.date == date && _state.durationMinutes == minutes;
    };
    opacLaunch(OpacDiagnostics::log(
                   QStringLiteral("Reading Room availability requested room_id=%1 duration_minutes=%2")
                       .arg(roomId, QString::number(minutes))),
               QStringLiteral("Reading Room"));
    try {
        const Json reply =
            co_await api->get(opacReadingRoomAvailabilityPath(roomId, readingRoomRequestDay(date), minutes));
        // From here the reply belongs to a page that may be gone; nothing of `_state` may be read
        // before this test.
        if (!self)
            co_return;
        opacReplyObjects(reply, "slots"); // times of another shape cannot be read: not "no times"
        const QList<Json> open = readingRoomOpenSlots(reply);
        // If the member chose another room while the reply was under way, commonReset has already
        // emptied the list, and these times must not fill it again.
        if (unchanged()) {
            _state.availableSlots = open;
            ++_slotsRevision;
            // A closed day is shown as an error with the reason from the reply, and that also
            // suppresses the "refreshed" notice below.
            if (jsonFlag(reply, "closed"))
                _state.error = text("readingRoomClosed") + QStringLiteral(": ") + jsonText(reply, "reason");
            // Only a request made while times were already on show is announced as a refresh; the
            // first one simply shows its times.
            if (repeated && !_state.error)
                _state.notice = text("readingRoomRefreshed");
        }
        opacLaunch(OpacDiagnostics::log(QStringLiteral("Reading Room availability loaded room_id=%1 slots=%2")
                                            .arg(roomId)
                                            .arg(open.size())),
                   QStringLiteral("Reading Room"));
    } catch (const std::exception& failure) {
        // Logged before `self` is tested, which works because only the local copy of the room id
        // is used.
        opacLaunch(OpacDiagnostics::error(
                       QStringLiteral("Reading Room availability failed room_id=") + roomId, failure),
                   QStringLiteral("Reading Room"));
        if (!self)
            co_return;
        if (unchanged())
            _state.error = text("readingRoomLoadFailed");
    }
    // Done even when the reply was dropped. Otherwise the progress bar would keep running and the
    // button would stay disabled for the new choice.
    _state.loadingAvailability = false;
    render();
}

void ReadingRoomReservationPage::_chooseDate() {
    auto* picker =
        new OpacDatePicker(this, QStringLiteral("reading-room-date"), text("readingRoomChooseDate"),
                           _state.date, firstBookableDay(), lastBookableDay());
    // The picker is not kept by the page: it deletes itself once closed, so each click makes a new
    // one with the current limits.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(picker, &QDialog::accepted, this, [this, picker] {
        // Reached only when the member accepts; closing the picker in another way leaves the day
        // and the times as they were.
        _state.date = picker->selectedDate();
        commonReset();
        render();
    });
    picker->show();
}

// Sends the reservation for the chosen time and place, then reloads the page's lists. After a
// refusal the choices are still there, so the member can try again.
QCoro::Task<> ReadingRoomReservationPage::_reserve() {
    if (!_state.selectedSlot || !_state.selectedPosition || _state.reserving)
        co_return;
    QPointer<ReadingRoomReservationPage> self(this);
    // Set before the first wait, so a second click finds it and returns instead of reserving
    // twice.
    _state.reserving = true;
    _state.error.reset();
    _state.notice.reset();
    render();
    try {
        const Json reply = co_await api->post(
            QStringLiteral("/reading-room-reservations"),
            readingRoomReservationBody(_state.roomId, *_state.selectedSlot, *_state.selectedPosition));
        if (!self)
            co_return;
        // The request has been accepted in both cases; the text differs only by whether payment is
        // still due.
        _state.notice =
            text(readingRoomReservationPending(reply) ? "readingRoomPaymentRequired" : "readingRoomReserved");
        // Clearing the choices hides the summary before the reload, so the same place cannot be
        // sent again in the meantime.
        _state.selectedSlot.reset();
        _state.selectedPosition.reset();
        render();
        // A failure of this reload is put into `_state.error` by _load and does not arrive in the
        // catch block, so the success notice remains next to it.
        co_await _load();
        if (!self)
            co_return;
    } catch (...) {
        // The page may be gone after a failed request too, so the test is repeated on this path.
        if (!self)
            co_return;
        _state.error = opacErrorText(std::current_exception(), text("readingRoomLoadFailed"));
    }
    // Reached after the reload as well as after a failure, so the reserve button stays blocked
    // until the lists are up to date.
    _state.reserving = false;
    render();
}

// The request runs while the dialog stays open; its end is applied to the dialog only while it is
// open, and to the page only while it exists.
QCoro::Task<> ReadingRoomReservationPage::_sendCancellation(QPointer<ReadingRoomCancelDialog> dialog,
                                                            QString id, QString reason) {
    QPointer<ReadingRoomReservationPage> self(this);
    // Blocks both buttons first, so the dialog cannot send the request again while this one runs.
    if (dialog)
        dialog->setBusy(true);
    // Makes the list show a spinner in this row and disable the cancel buttons of the others.
    _state.cancellingId = id;
    render();
    // Fetched before the wait, because text() needs the page, which may no longer exist when a
    // failure is reported.
    const QString failed = text("requestFailed");
    try {
        // Built before the co_await: GCC 12 cannot keep a braced list alive across one.
        Json body = Json::object();
        body["reason"] = reason.toStdString();
        co_await api->deleteRequest(opacReadingRoomReservationPath(id), std::move(body));
        // Accepting ends the dialog with the result that _cancel is waiting for; the list is
        // updated there and not here.
        if (dialog)
            dialog->accept();
    } catch (const OpacException& refusal) {
        // The dialog stays open with the backend's refusal, and its buttons are enabled again for
        // another try or for keeping the reservation.
        if (dialog) {
            dialog->setWarning(opacErrorText(refusal, QString()));
            dialog->setBusy(false);
        }
    } catch (const std::exception& failure) {
        // No answer at all (no connection ...): said in the dialog too, so it can be tried again.
        if (dialog) {
            dialog->setWarning(opacErrorText(failure, failed));
            dialog->setBusy(false);
        }
        opacLaunch(OpacDiagnostics::error(QStringLiteral("Reading Room cancellation"), failure),
                   QStringLiteral("Reading Room"));
    }
    // Runs after success and failure alike, so the cancel buttons do not stay disabled after a
    // refused request.
    if (self) {
        _state.cancellingId.reset();
        render();
    }
}

// Opens the dialog and waits for its end; the request itself is sent by _sendCancellation, once
// per confirmation. The reservation is taken by value, since the page's list may be replaced
// during the wait.
QCoro::Task<> ReadingRoomReservationPage::_cancel(Json reservation) {
    QPointer<ReadingRoomReservationPage> self(this);
    const QString id = jsonText(reservation, "id");
    const QString language = opacLanguageOf(this);
    // The dialog is a child of the page and can vanish with it, so it is held by a QPointer and
    // tested after the wait.
    QPointer<ReadingRoomCancelDialog> dialog =
        new ReadingRoomCancelDialog(this, language, jsonText(reservation, "room_name"),
                                    readingRoomReservationPeriod(reservation, opacDisplayFormatOf(this)));
    // The localised cancel text is also what the request carries as its reason.
    const QString reason = text("readingRoomCancel");
    // The test of busy() lets one request run at a time, while after a refusal confirming again
    // starts a new one.
    connect(dialog, &ReadingRoomCancelDialog::confirmed, this, [this, dialog, id, reason] {
        if (dialog && !dialog->busy())
            opacLaunch(_sendCancellation(dialog, id, reason), QStringLiteral("Reading Room cancellation"));
    });
    // Joins the two ways a dialog can end, closed with a result or destroyed, into one signal that
    // the coroutine can await. It lives in the coroutine's frame for as long as the wait lasts.
    OpacDialogAnswer answer;
    connect(dialog, &QDialog::finished, &answer,
            [&answer](int result) { Q_EMIT answer.answered(result == QDialog::Accepted); });
    // If the page is destroyed, its dialog goes too without a result. This answer ends the wait;
    // otherwise the coroutine would never resume.
    connect(dialog, &QObject::destroyed, &answer, [&answer] { Q_EMIT answer.answered(false); });
    dialog->open();
    const bool cancelled = co_await qCoro(&answer, &OpacDialogAnswer::answered);
    if (dialog) {
        // Cuts the link first, so the deletion that follows does not send another answer.
        dialog->disconnect(&answer);
        dialog->deleteLater();
    }
    // `cancelled` is true only when the dialog was accepted, which _sendCancellation does after
    // the request has gone through.
    if (!cancelled || !self)
        co_return;
    // The row is removed at once instead of waiting for the reload, so the member does not see a
    // cancelled reservation meanwhile, even if the reload fails.
    QList<Json> kept;
    for (const Json& entry : std::as_const(_state.reservations)) {
        if (jsonText(entry, "id") != id)
            kept << entry;
    }
    _state.reservations = kept;
    _state.notice = text("readingRoomCancelled");
    render();
    // Brings in the backend's own lists afterwards; the notice set above outlasts this call.
    co_await _load();
}

} // namespace opac
