#pragma once

#include "core/opac_api.h"
#include "core/opac_json.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace opac {

class ErrorState;
class OpacEmpty;
class OpacInlineNotice;
class OpacProgressCircle;
class OpacSelectField;
class ReadingRoomReservationList;
class ReadingRoomSteps;
class ReadingRoomWrap;
class ReadingRoomCancelDialog;
class ReadingRoomDateField;

// What the page shows; every change goes through the page's render step.
struct ReadingRoomReservationPageState {
    bool loading = true;
    bool loadingAvailability = false;
    bool availabilityShown = false;
    bool reserving = false;
    std::optional<QString> cancellingId;
    bool needsLibrary = false;
    std::optional<QString> error;
    bool loadFailed = false; // the latest load of rooms and reservations failed
    std::optional<QString> notice;
    QString roomId;
    std::int64_t durationMinutes = 60;
    QDate date; // the library's day when the page is first shown
    std::optional<Json> selectedSlot;
    std::optional<Json> selectedPosition;
    Json settings = Json::object();
    QList<Json> rooms;
    QList<Json> availableSlots; // the free start times ("slots" is a Qt keyword)
    QList<Json> reservations;
};

// Reading-room booking for `libraryId` (blank: the member chooses a library first): a room, a day
// and a duration, the free start times, a table or seat, and the reservation; below it the member's
// reservations with their cancellation. F5 loads everything again.
class ReadingRoomReservationPage : public QWidget {
    Q_OBJECT
public:
    ReadingRoomReservationPage(OpacApi* api, std::function<void()> onBack, QString libraryId,
                               std::optional<QString> libraryName, QList<Json> libraries,
                               std::function<void(const QString& libraryId)> onLibrarySelected,
                               QWidget* parent = nullptr);
    ~ReadingRoomReservationPage() override;
    // Made in place of `old` (a switch of the language): starts with its state as it stands, the
    // member's choices included, and loads again only what a request of `old` left unfinished.
    void keepChoicesOf(const ReadingRoomReservationPage* old);

    OpacApi* const api;
    const std::function<void()> onBack;
    const QString libraryId;
    const std::optional<QString> libraryName;
    const QList<Json> libraries;
    const std::function<void(const QString& libraryId)> onLibrarySelected;

    const ReadingRoomReservationPageState& state() const { return _state; }
    // The first and last day the date picker offers, in the library's zone.
    QDate firstBookableDay() const;
    QDate lastBookableDay() const;

    QCoro::Task<> _load();
    QCoro::Task<> _loadAvailability();
    void _chooseDate();
    QCoro::Task<> _reserve();
    QCoro::Task<> _cancel(Json reservation);
    QCoro::Task<> _sendCancellation(QPointer<ReadingRoomCancelDialog> dialog, QString id, QString reason);

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void build();
    // The page's parts, top to bottom; each keeps the members it fills.
    QWidget* buildLoadingSpinner(QWidget* content);
    QWidget* buildHeader();
    void buildNotices(QVBoxLayout* body);
    QWidget* buildSteps();
    QWidget* buildLibraryPicker();
    void buildRoomlessStates(QVBoxLayout* body);
    QWidget* buildBookingCard();
    QWidget* buildBookingForm();
    QWidget* buildAvailableTimes();
    QWidget* buildPlaces();
    QWidget* buildSummary();
    void render();
    void renderForm(const QString& language);
    void renderAvailability(const QString& language);
    void commonReset();
    QString text(const char* key) const;
    QString zone() const;

    ReadingRoomReservationPageState _state;
    bool _started = false;
    // Made in place of another page (keepChoicesOf), and what of its unfinished work to do again.
    enum class Resume { Nothing, Load, Availability };
    bool _takenOver = false;
    Resume _resume = Resume::Nothing;
    bool _repeatedAvailability = false; // the latest availability request asked the same again
    int _loadTicket = 0;
    int _slotsRevision = 0;
    int _shownSlotsRevision = -1;
    QString _shownPositionsKey;

    QWidget* _spinnerPage = nullptr;
    QWidget* _body = nullptr;
    QLabel* _title = nullptr;
    QLabel* _intro = nullptr;
    OpacInlineNotice* _errorNotice = nullptr;
    OpacInlineNotice* _successNotice = nullptr;
    ReadingRoomSteps* _steps = nullptr;
    QWidget* _pickerCard = nullptr;
    QLabel* _pickerText = nullptr;
    OpacSelectField* _librarySelect = nullptr;
    OpacEmpty* _noRooms = nullptr;
    ErrorState* _loadError = nullptr;
    QWidget* _bookingCard = nullptr;
    OpacSelectField* _roomSelect = nullptr;
    ReadingRoomDateField* _dateField = nullptr;
    OpacSelectField* _durationSelect = nullptr;
    QPushButton* _availabilityButton = nullptr;
    OpacProgressCircle* _availabilitySpinner = nullptr;
    QWidget* _availabilitySection = nullptr;
    QLabel* _availableHeading = nullptr;
    QProgressBar* _availabilityProgress = nullptr;
    OpacEmpty* _noSlots = nullptr;
    ReadingRoomWrap* _slotChips = nullptr;
    QWidget* _positionSection = nullptr;
    QLabel* _positionHeading = nullptr;
    ReadingRoomWrap* _positionChips = nullptr;
    QWidget* _summary = nullptr;
    QLabel* _summaryPlace = nullptr;
    QLabel* _summaryTime = nullptr;
    QLabel* _summaryPrice = nullptr;
    QPushButton* _reserveButton = nullptr;
    OpacProgressCircle* _reserveSpinner = nullptr;
    ReadingRoomReservationList* _reservationList = nullptr;
};

} // namespace opac
