/*
 * Shows one of a member's lists (loans, holds, transactions or loan history), chosen by `kind`,
 * and runs the actions its rows offer. The first show starts a load; the reply is checked, counted
 * and cut to size, stored in `_records`, and `render()` draws the page from that state. User
 * choices change `_history` or `_busyRecordId` and come back to `render()`, with a new load where
 * the query changed. Header, filter card and pager are kept between renders, while the body with
 * its rows is made anew. Two counters discard stale work: `_tickets` for superseded loads and
 * `_renderGeneration` for row batches still waiting on a timer. Coroutines hold the page through a
 * `QPointer`, since it can be destroyed while they wait.
 */
#include "account/account_records_page.h"

#include "account/account_record_surface.h"
#include "account/loan_history_row.h"
#include "account/opac_currency.h"
#include "catalog/book_components.h"
#include "core/opac_diagnostics.h"
#include "core/opac_display.h"
#include "core/opac_paths.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "widgets/error_state.h"
#include "widgets/opac_accessible.h"
#include "widgets/opac_confirmation_dialog.h"
#include "widgets/opac_data_pagination.h"
#include "widgets/opac_date_picker.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_flow_layout.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_layout_batch.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_progress_circle.h"
#include "widgets/opac_snack_bar.h"
#include "widgets/opac_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <typeinfo>
#include <utility>

namespace opac {

namespace {

constexpr OpacGlyph kReceipt = OpacGlyph(0xe8b0);
constexpr OpacGlyph kEvent = OpacGlyph(0xe878);

// Process-wide, so it serves all pages at once. While it holds a function, `pickDate` returns that
// function's answer and opens no calendar; an empty function restores the dialog.
std::function<std::optional<QDate>(QDate, QDate, QDate)> gDatePicker;
// Called by `_load` once a reply has been counted and cut, just before it is stored and rendered.
// Failed loads reach it too; superseded loads return earlier and do not.
std::function<void()> gReplyObserver;

// About one frame: the rows after the first screenful come after the frame that shows it.
constexpr int kFrameMs = 16;

// Plain text at the layout's start edge: a Latin title in an Arabic page starts at the right.
QLabel* plainLabel(const QString& text, QWidget* parent, bool bold = false) {
    auto* label = new QLabel(text, parent);
    // Titles come from the backend: without this, QLabel's automatic format detection could render
    // text that looks like markup as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    pagestyle::alignToLayoutStart(label);
    if (bold) {
        QFont font = label->font();
        font.setWeight(QFont::Bold);
        label->setFont(font);
    }
    return label;
}

// The text of an empty list, centred across the whole row: a wrapping label centred in its layout
// takes a guessed width and is given too little height, which cut its second line.
QLabel* emptyText(const QString& text, QWidget* parent) {
    QLabel* label = plainLabel(text, parent);
    label->setObjectName(QStringLiteral("account-records-empty"));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

// A backend text cut to `lines` lines at the row's width: a title of thousands of characters, with or
// without spaces, keeps the row as wide as the list and its buttons on screen.
OpacElidedText* elidedText(const QString& text, int lines, QWidget* parent, bool bold = false) {
    auto* label = new OpacElidedText(text, lines, parent);
    if (bold) {
        QFont font = label->font();
        font.setWeight(QFont::Bold);
        label->setFont(font);
    }
    return label;
}

QWidget* busyIndicator(QWidget* parent, int height) {
    auto* box = new QWidget(parent);
    box->setFixedHeight(height);
    auto* layout = new QVBoxLayout(box);
    auto* bar = new QProgressBar(box);
    // Equal minimum and maximum of 0 put a QProgressBar in its indeterminate mode, as the length
    // of a load is not known.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(120, 4);
    layout->addWidget(bar, 0, Qt::AlignCenter);
    return box;
}

// The name of the failure's type, as the diagnostics log shows it.
QString failureType(const std::exception& error) {
    if (dynamic_cast<const OpacException*>(&error))
        return QStringLiteral("OpacException");
    if (dynamic_cast<const OpacTransportException*>(&error))
        return QStringLiteral("OpacTransportException");
    if (dynamic_cast<const OpacFormatException*>(&error))
        return QStringLiteral("OpacFormatException");
    // For other exception types the name is whatever the compiler's runtime gives, so it can
    // differ between platforms and is fit for a log, not for display.
    return QString::fromLatin1(typeid(error).name());
}

// A date chosen in a modal calendar from `first` to `last`; nothing when dismissed.
QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, QDate initial, QDate first, QDate last) {
    // The replacement answers synchronously, so the coroutine then finishes without suspending.
    if (gDatePicker)
        co_return gDatePicker(initial, first, last);
    co_return co_await opacPickDate(context, QStringLiteral("account-date"), QString(), initial, first, last);
}

} // namespace

void AccountRecordsPage::setDatePickerForTesting(
    std::function<std::optional<QDate>(QDate, QDate, QDate)> picker) {
    gDatePicker = std::move(picker);
}

void AccountRecordsPage::setReplyObserverForTesting(std::function<void()> observer) {
    gReplyObserver = std::move(observer);
}

// Builds only the scroll area and its column; no request is sent here. The load waits for the
// first `showEvent`, which leaves time for `keepChoicesOf` to hand over an earlier page's filter.
AccountRecordsPage::AccountRecordsPage(OpacApi* api, QString kind, QString title,
                                       std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), api(api), kind(std::move(kind)), title(std::move(title)), onBack(std::move(onBack)) {
    setObjectName(QStringLiteral("account-records-page"));
    _content = pagestyle::scrollingPageContent(this);
    _column = new QVBoxLayout(_content);
    _column->setContentsMargins(16, 24, 16, 32);
    _column->setSpacing(16);
    auto* refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 fires when the focus is on this page or a widget inside it, so another page in the same
    // window does not reload along with it.
    refresh->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refresh, &QShortcut::activated, this, [this] { _reload(); });
}

// Looks the language up at each call, so a text built during a render follows the language in
// force at that moment.
QString AccountRecordsPage::text(const char* key) const {
    return OpacStrings::get(opacLanguageOf(this), QString::fromLatin1(key));
}

QString AccountRecordsPage::_endpoint() const {
    return accountRecordsEndpoint(kind, _history);
}

// `_started` lets the first show alone trigger the load: hiding the page and showing it again
// keeps the list already there. The same flag holds back renders from resize and format events
// until there is a load to show.
void AccountRecordsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_started)
        return;
    _started = true;
    _reload();
}

// Works only before the first show, because a later copy would change the query without loading
// its list. The kinds must match; a null `old` is ignored.
void AccountRecordsPage::keepChoicesOf(const AccountRecordsPage* old) {
    if (old && !_started && old->kind == kind)
        _history = old->_history;
}

AccountRecordsPage::Layout AccountRecordsPage::layoutFor(int available) {
    Layout layout;
    // Above 1132 pixels the content stays 1100 wide and the margins take the rest; 1132 is 1100
    // plus two margins of 16, so the switch causes no jump. A width of 1400 gives a side of (1400
    // - 1100) / 2 = 150 and a row width of 1400 - 300 - 56 = 1044. A width of 500 gives 12 and 500
    // - 24 - 56 = 420.
    layout.side = available > 1132 ? (available - 1100) / 2 : available >= 520 ? 16 : 12;
    // The list card's and the row's padding, 14 pixels on each side.
    layout.rowWidth = qMax(0, available - 2 * layout.side - 2 * 14 - 2 * 14);
    return layout;
}

void AccountRecordsPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The rows are laid out for the width: a wide row keeps its actions beside the text.
    if (_started && layoutFor(pagestyle::scrollingContentWidth(this)) != _renderedLayout)
        render();
}

// A changed display format needs new texts but no new data, so the held records are drawn again
// without a request. The event still goes on to the base class.
bool AccountRecordsPage::event(QEvent* event) {
    if (event->type() == opacDisplayFormatChangedEvent() && _started)
        render();
    return QWidget::event(event);
}

void AccountRecordsPage::_reload() {
    // A fresh `Records` is not done, so the render below shows the busy indicator in place of the
    // old list. The new ticket also makes the reply of a load still running count as stale.
    _records = Records{++_tickets};
    render();
    opacLaunch(_load(_records.ticket, _endpoint()), QStringLiteral("Account records"));
}

// Fetches `path` and puts the outcome into `_records`, unless a newer load has begun. The path is
// taken by value because the coroutine's frame must own it across the wait.
QCoro::Task<> AccountRecordsPage::_load(int ticket, QString path) {
    QPointer<AccountRecordsPage> self(this);
    Records outcome{ticket, true};
    try {
        outcome.reply = co_await api->get(path);
        // A list of another shape cannot be read: it is a failed load, not "No records".
        for (std::string_view key : {"items", "history", "transactions"})
            opacReplyObjects(outcome.reply, key);
    } catch (const std::exception&) {
        // Transport errors, error replies and lists of the wrong shape end alike: the page shows
        // the error state with its retry. The flag is set on the local outcome, so a stale load's
        // failure leaves the page untouched.
        outcome.failed = true;
    }
    // Only the newest load may change the page.
    if (!self || _records.ticket != ticket)
        co_return;
    // Counted before the next line cuts the lists, so the pill can tell the full number: a reply
    // with 230 loans shows 200 rows and still counts 230.
    outcome.listed = accountRecordsCount(kind, outcome.reply);
    // `perPage` is still the size this load asked for: a change of it goes through
    // `_updateHistoryQuery`, which reloads, and the ticket check above would then have stopped
    // this load.
    outcome.reply = boundAccountRecords(kind, std::move(outcome.reply), _history.perPage);
    if (gReplyObserver)
        gReplyObserver();
    _records = std::move(outcome);
    render();
}

// Merges the fields that are set into the query and reloads, even when nothing differs.
// `clearDates` takes precedence over `from` and `to` in the same change.
void AccountRecordsPage::_updateHistoryQuery(const HistoryChange& change) {
    if (change.status)
        _history.status = *change.status;
    if (change.clearDates) {
        _history.from.reset();
        _history.to.reset();
    } else {
        if (change.from)
            _history.from = change.from;
        if (change.to)
            _history.to = change.to;
    }
    if (change.perPage)
        _history.perPage = *change.perPage;
    // A change that names no page goes back to the first. With page 4 of "all" on show, choosing
    // "returned" asks for page 1, as the shorter list may have no page 4.
    _history.page = change.page.value_or(1);
    _reload();
}

// Gives the change for a newly picked date, or nothing when the range would be reversed. With `to`
// at 2024-03-10, a start of 2024-03-11 is refused while 2024-03-10 is accepted: a range of one day
// is valid. An unset other end sets no limit.
std::optional<AccountRecordsPage::HistoryChange>
AccountRecordsPage::_historyDateChange(bool from, const QDate& date) const {
    HistoryChange change;
    if (from) {
        if (_history.to && date > *_history.to)
            return std::nullopt;
        change.from = date;
    } else {
        if (_history.from && date < *_history.from)
            return std::nullopt;
        change.to = date;
    }
    return change;
}

QCoro::Task<> AccountRecordsPage::_pickHistoryDate(bool from) {
    QPointer<AccountRecordsPage> self(this);
    const QDate today = OpacPlatform::today();
    const std::optional<QDate> own = from ? _history.from : _history.to;
    const std::optional<QDate> other = from ? _history.to : _history.from;
    // The calendar opens at this end's own date, else at the other end's, else today. With only
    // `to` set to 2024-03-10, picking the start begins from that day.
    const QDate initial = own.value_or(other.value_or(today));
    const std::optional<QDate> chosen = co_await pickDate(this, initial, QDate(1900, 1, 1), today);
    if (!self || !chosen)
        co_return;
    // The range is tested after the wait, against the dates `_history` holds now. A refused date
    // changes nothing and starts no load.
    if (const auto change = _historyDateChange(from, *chosen))
        _updateHistoryQuery(*change);
}

// Sets the record whose action is running, or none with `nullopt`, and redraws the rows. While an
// id is set, the action buttons of all rows are disabled, and the one it names reads as working.
void AccountRecordsPage::setBusy(std::optional<QString> id) {
    _busyRecordId = std::move(id);
    render();
}

// Runs one request for a record: marks it busy, waits, reports the result in a snack bar, reloads
// on success and clears the mark. `request` and `successMessage` are taken by value so that they
// and their captures live in the coroutine's frame while it is suspended.
QCoro::Task<> AccountRecordsPage::_runRecordAction(QString id, std::function<QCoro::Task<Json>()> request,
                                                   std::function<QString(const Json&)> successMessage) {
    QPointer<AccountRecordsPage> self(this);
    setBusy(id);
    const QString failed = text("requestFailed");
    try {
        const Json reply = co_await request();
        if (!self)
            co_return;
        // Without a `successMessage`, as for pausing, resuming or cancelling a hold, the text is
        // the reply's own `message`.
        const QString message = successMessage ? successMessage(reply) : jsonText(reply, "message");
        opacPlainSnackBar(this, message);
        _reload();
    } catch (const std::exception& error) {
        // No reload after a failure: the list stays as it was, and the row's buttons become usable
        // again below.
        if (self)
            opacPlainSnackBar(this, opacErrorText(error, failed));
    }
    // Reached after success and failure alike. After a success the reload has already begun, so
    // this render draws the busy indicator again rather than rows.
    if (self)
        setBusy(std::nullopt);
}

// Asks for confirmation, then leaves the request and its messages to `_runRecordAction`. The
// record is a copy, so a render that replaces `_records` while the dialog is open cannot change
// which loan is renewed.
QCoro::Task<> AccountRecordsPage::_renew(Json record) {
    QPointer<AccountRecordsPage> self(this);
    const QString id = jsonText(record, "id");
    const QString language = opacLanguageOf(this);
    const QString titleText = record.contains("title") && !jsonMember(record, "title").is_null()
                                  ? jsonText(record, "title")
                                  : text("currentLoans");
    QString due = opacDisplayDate(jsonMember(record, "dueDate"), opacDisplayFormatOf(this));
    // A missing or blank due date shows as an em dash, so the sentence in the dialog keeps its
    // shape.
    if (due.trimmed().isEmpty())
        due = QStringLiteral("\u2014");
    // Built before the co_await: GCC 12 cannot keep a braced list alive across one.
    const QString message = opacFill(text("renewConfirmMessage"), {{QStringLiteral("dueDate"), due},
                                                                   {QStringLiteral("title"), titleText}});
    const QString heading = text("renewConfirmTitle");
    const QString confirmLabel = text("confirmRenewal");
    const QString cancelLabel = text("cancel");
    const bool confirmed = co_await showOpacConfirmationDialog(this, heading, message, confirmLabel,
                                                               cancelLabel, OpacGlyph::Autorenew, false);
    // Dismissing the dialog ends here, before anything has been marked busy or sent.
    if (!self || !confirmed)
        co_return;
    // The lambdas below capture the client, the id and ready-made texts rather than `this`, so
    // they read no member of the page when they run. The `OpacApi` object itself must outlive the
    // request.
    OpacApi* client = api;
    const OpacDisplayFormat format = opacDisplayFormatOf(this);
    // Named before the co_await: GCC 12 destroys lambda temporaries of a co_await expression twice.
    const std::function<QCoro::Task<Json>()> request = [client, id] {
        return client->post(opacLoanPath(id, u"/renew"), Json::object());
    };
    const std::function<QString(const Json&)> successMessage = [language, format,
                                                                titleText](const Json& reply) {
        const Json& newDue = jsonMember(reply, "newDueAt");
        std::optional<QString> dueText;
        // `dueText` stays unset when the reply carries no new date, which lets the message builder
        // tell "no date" from a date to show.
        if (!newDue.is_null())
            dueText = opacDisplayDate(newDue, format);
        return opacRenewalSuccessMessage(language, reply, dueText, titleText);
    };
    co_await _runRecordAction(id, request, successMessage);
}

// Deletes the history entry of a cancelled hold after a confirmation. It does not use
// `_runRecordAction`, because success edits the held list instead of reloading, and the start and
// end of the deletion are logged.
QCoro::Task<> AccountRecordsPage::_deleteCancelledHold(QString id, Json record) {
    QPointer<AccountRecordsPage> self(this);
    const QString titleText =
        !jsonMember(record, "title").is_null() ? jsonText(record, "title") : text("holds");
    // Built before the co_await: GCC 12 cannot keep a braced list alive across one.
    const QString question =
        opacFill(text("deleteCancelledHoldConfirm"), {{QStringLiteral("title"), titleText}});
    const QString heading = text("deleteCancelledHold");
    const QString cancelLabel = text("cancel");
    const bool confirmed = co_await showOpacConfirmationDialog(this, heading, question, heading, cancelLabel,
                                                               OpacGlyph::DeleteOutline, true);
    if (!self || !confirmed)
        co_return;
    setBusy(id);
    const QString requested = QStringLiteral("Cancelled hold deletion requested id=%1").arg(id);
    co_await OpacDiagnostics::log(requested);
    // The failure is kept here and handled after the `catch` block, because C++ does not allow
    // `co_await` inside an exception handler and the failure has to be logged with one.
    std::optional<QString> failure;
    try {
        // The log call above is a suspension point too: if the page went away during it, the
        // delete request is not sent.
        if (!self)
            co_return;
        const QString path = opacHoldPath(id, u"/history");
        co_await api->deleteRequest(path);
        if (!self)
            co_return;
        // The list is not fetched again: the entry leaves the history of the current load.
        Json reply = _records.reply;
        // Copies the entries other than the deleted one, in their order. Ids are compared as text.
        Json kept = Json::array();
        for (const Json& entry : jsonList(reply, "history")) {
            if (jsonText(entry, "id") != id)
                kept.push_back(entry);
        }
        if (reply.is_object() && reply.contains("history")) {
            // Counted before `kept` is moved from. With five entries and four kept, `listed` falls
            // by one, and the count pill follows at the render below.
            _records.listed -= qint64(reply["history"].size() - kept.size());
            reply["history"] = std::move(kept);
        }
        _records.reply = std::move(reply);
        render();
        opacPlainSnackBar(this, text("cancelledHoldDeleted"));
        const QString completed = QStringLiteral("Cancelled hold deletion completed id=%1").arg(id);
        co_await OpacDiagnostics::log(completed);
    } catch (const std::exception& error) {
        failure = failureType(error);
    }
    // The failure is logged from local values even when the page is gone; the snack bar alone
    // needs the page.
    if (failure) {
        const QString failed =
            QStringLiteral("Cancelled hold deletion failed id=%1 error=%2").arg(id, *failure);
        co_await OpacDiagnostics::log(failed);
        if (self)
            opacPlainSnackBar(this, text("cancelledHoldDeleteFailed"));
    }
    if (self)
        setBusy(std::nullopt);
}

// Makes the button or buttons a record allows, or returns null when there is nothing to offer: no
// id, another kind, or no action flag set to true. The caller then leaves out the trailing widget.
QWidget* AccountRecordsPage::_recordAction(const Json& record, QWidget* parent) {
    const QString id = jsonText(record, "id");
    // Without an id there is nothing to address the request to.
    if (id.isEmpty() || (kind != QLatin1String("loans") && kind != QLatin1String("holds")))
        return nullptr;
    // One running action disables the buttons of all rows, while `mine` picks out the row it
    // belongs to, which shows the working text.
    const bool busy = _busyRecordId.has_value();
    const bool mine = busy && *_busyRecordId == id;
    if (kind == QLatin1String("loans")) {
        if (!accountActionAllowed(record, "canRenew"))
            return nullptr;
        auto* button = new QPushButton(mine ? text("working") : text("renew"), parent);
        button->setObjectName(QStringLiteral("account-renew-action-") + id);
        button->setToolTip(text("renew"));
        button->setEnabled(!busy);
        button->setMinimumHeight(36);
        // The spinner takes the place of the icon. It need not be stopped later, since the render
        // that ends the busy state makes new buttons.
        if (mine)
            (new OpacButtonSpinner(button, 18))
                ->setBusy(true, opacWithAlpha(opacSchemeOf(button).onSurface, 0.5));
        else
            opacSetThemedIcon(
                button, OpacGlyph::Autorenew, [button] { return opacSchemeOf(button).onPrimary; }, 18);
        opacFollowThemeStyle(button, [button] { return opacFilledButtonStyle(button); });
        // The lambda keeps its own copy of the record, as the one passed in belongs to the render
        // that made the row.
        connect(button, &QPushButton::clicked, this,
                [this, record] { opacLaunch(_renew(record), QStringLiteral("Account renewal")); });
        return button;
    }
    struct Action {
        const char* flag;
        const char* label;
        const char* key;
        bool danger;
    };
    // Each line pairs the record's flag with the text key of the label, then the key used in the
    // object name and to choose the request. For pause and resume that key is also the last part
    // of the path, so it must match the backend's. The order here is the order of the buttons.
    static const Action actions[] = {{"canPause", "pauseHold", "pause", false},
                                     {"canResume", "resumeHold", "resume", false},
                                     {"canCancel", "cancel", "cancel", true},
                                     {"canDelete", "deleteCancelledHold", "delete", true}};
    auto* area = new QWidget(parent);
    auto* flow = new OpacFlowLayout(area, 8, 8);
    flow->setRowAlignment(Qt::AlignTrailing);
    for (const Action& action : actions) {
        if (!accountActionAllowed(record, action.flag))
            continue;
        // The busy state is known by hold, not by button: all buttons of the hold being changed
        // read as working.
        auto* button = new QPushButton(mine ? text("working") : text(action.label), area);
        button->setObjectName(QStringLiteral("account-hold-%1-action-%2").arg(QLatin1String(action.key), id));
        button->setEnabled(!busy);
        button->setMinimumHeight(34);
        const bool danger = action.danger;
        opacFollowThemeStyle(button, [button, danger] {
            const OpacColorScheme s = opacSchemeOf(button);
            const QColor tone = danger ? s.error : s.primary;
            return QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %1;"
                                  " border-radius: 17px; padding: 5px 14px; font-weight: 600; }"
                                  "QPushButton:disabled { color: %2; border-color: %2; }")
                .arg(tone.name(), opacWithAlpha(s.onSurface, 0.38).name(QColor::HexArgb));
        });
        const QString key = QLatin1String(action.key);
        connect(button, &QPushButton::clicked, this, [this, key, id, record] {
            OpacApi* client = api;
            const QString path = opacHoldPath(id);
            // Deleting a cancelled hold goes by its own coroutine, with a confirmation and the
            // history path. Of the others, "cancel" sends a DELETE to the hold's path, and "pause"
            // and "resume" a PUT to that path with the key appended, such as ".../pause".
            if (key == QLatin1String("delete")) {
                opacLaunch(_deleteCancelledHold(id, record), QStringLiteral("Account holds"));
                return;
            }
            std::function<QCoro::Task<Json>()> request;
            if (key == QLatin1String("cancel"))
                request = [client, path] { return client->deleteRequest(path); };
            else
                request = [client, path, key] {
                    return client->put(path + QLatin1Char('/') + key, Json::object());
                };
            opacLaunch(_runRecordAction(id, request), QStringLiteral("Account holds"));
        });
        flow->addWidget(button);
    }
    if (flow->count() == 0) {
        // Nothing was added, so the empty area goes at once; left in place it would still take up
        // room in the row. No signal or layout refers to it yet, so a plain `delete` will do.
        delete area;
        return nullptr;
    }
    return area;
}

// Builds the row of a loan, hold or transaction: picture, heading and detail, then an amount or
// the actions. `width` is the room inside the row's padding, as `layoutFor` computes it, and
// decides where the trailing part goes.
QWidget* AccountRecordsPage::_accountRecordRow(const Json& record, const Json& currency, int width,
                                               QWidget* parent) {
    const QString id = jsonText(record, "id");
    const QString language = opacLanguageOf(this);
    auto* row = new OpacAccountRecordSurface(parent);
    row->setObjectName(QStringLiteral("account-record-") + id);
    auto* outer = new QVBoxLayout(row);
    outer->setContentsMargins(14, 12, 14, 12);
    outer->setSpacing(12);
    auto* line = new QHBoxLayout();
    line->setSpacing(16);
    outer->addLayout(line);
    const bool transaction = kind == QLatin1String("transactions");
    if (transaction) {
        auto* icon = new QLabel(row);
        icon->setFixedSize(52, 52);
        icon->setAlignment(Qt::AlignCenter);
        opacSetThemedPixmap(
            icon, kReceipt, [row] { return opacSchemeOf(row).primary; }, 26);
        line->addWidget(icon, 0, Qt::AlignTop);
    } else {
        auto* cover = new OpacCoverThumbnail(jsonMember(record, "coverUrl"), row);
        auto* box = new QWidget(row);
        box->setFixedSize(52, 62);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(3, 0, 3, 0);
        boxLayout->addWidget(cover, 0, Qt::AlignCenter);
        line->addWidget(box, 0, Qt::AlignTop);
    }
    auto* textColumn = new QVBoxLayout();
    textColumn->setSpacing(5);
    QString heading;
    // The first field that is not blank becomes the heading: a transaction with an empty title and
    // the description "Late fee" shows "Late fee". When all three are blank, the page's own title
    // stands in, so no row is without a heading.
    for (std::string_view key : {"title", "description", "type"}) {
        heading = jsonText(record, key);
        if (!heading.trimmed().isEmpty())
            break;
    }
    if (heading.trimmed().isEmpty())
        heading = title;
    auto* headingText = elidedText(heading, 2, row, true);
    headingText->setObjectName(QStringLiteral("account-record-title-") + id);
    textColumn->addWidget(headingText);
    auto* detail = elidedText(accountRecordDetail(kind, record, language, opacDisplayFormatOf(this)), 3, row);
    detail->setObjectName(QStringLiteral("account-record-detail-") + id);
    detail->setMuted(true);
    textColumn->addWidget(detail);
    textColumn->addStretch();
    line->addLayout(textColumn, 1);
    QWidget* trailing = nullptr;
    if (transaction) {
        // A credit gets a true minus sign (U+2212) before its amount; any other direction, or
        // none, gets no sign.
        const QString prefix =
            jsonMember(record, "direction") == Json("credit") ? QStringLiteral("\u2212") : QString();
        auto* amount =
            plainLabel(formatOpacCurrencyMinor(jsonMember(record, "amountMinor"), language, currency, prefix),
                       row, true);
        amount->setWordWrap(false);
        amount->setObjectName(QStringLiteral("account-record-amount-") + id);
        trailing = amount;
    } else {
        trailing = _recordAction(record, row);
    }
    if (trailing) {
        trailing->setParent(row);
        // From 680 pixels on, the trailing widget stands beside the text; below that it takes a
        // line of its own, so the text keeps the full width. With margins of 16 the limit is met
        // at a content width of 768: 768 - 32 - 56 = 680.
        if (width >= 680) {
            line->addWidget(trailing, 0, Qt::AlignVCenter);
        } else {
            outer->addWidget(trailing, 0, Qt::AlignLeading);
        }
    }
    return row;
}

// Translates a loan-history record into the entry `OpacLoanHistoryRow` draws, filling each gap
// with a substitute text so that its three facts are present even in a sparse record.
QWidget* AccountRecordsPage::_loanHistoryRow(const Json& record, QWidget* parent) {
    const QString id = jsonText(record, "id");
    const OpacDisplayFormat format = opacDisplayFormatOf(this);
    // Gives an em dash for a null date and for one whose display text comes out blank.
    const auto date = [&](std::string_view key) {
        const QString shown = opacDisplayDate(jsonMember(record, key), format, true);
        return jsonMember(record, key).is_null() || shown.trimmed().isEmpty() ? QStringLiteral("\u2014")
                                                                              : shown;
    };
    const Json& titleValue = jsonMember(record, "title");
    OpacLoanHistoryEntry entry;
    entry.title = titleValue.is_null() ? text("loanHistory") : jsonText(titleValue);
    entry.authors = loanHistoryAuthors(record);
    entry.identifier = loanHistoryIdentifier(record, opacLanguageOf(this));
    // A null `returnDate` means the loan is still open, so the third fact says so instead of
    // showing a dash. A return date that is present but blank still counts as returned, with a
    // dash.
    entry.facts = {text("issued") + QStringLiteral(": ") + date("issueDate"),
                   text("due") + QStringLiteral(": ") + date("dueDate"),
                   jsonMember(record, "returnDate").is_null()
                       ? text("currentlyIssued")
                       : text("returned") + QStringLiteral(": ") + date("returnDate")};
    entry.coverUrl = opacPublicAssetUrl(jsonMember(record, "coverUrl"));
    auto* row = new OpacLoanHistoryRow(std::move(entry), parent);
    row->setObjectName(QStringLiteral("loan-history-") + id);
    return row;
}

// Makes the filter card and its signal connections, once per page. It puts in no current values:
// `showHistoryFilters` does that after each loan-history load.
void AccountRecordsPage::buildHistoryFilters() {
    auto* card = new QFrame(_list);
    _filters = card;
    card->setObjectName(QStringLiteral("loan-history-filters"));
    card->setProperty("opacCard", true);
    card->setAccessibleName(text("loanHistoryFilters"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    column->addWidget(plainLabel(text("loanStatus"), card, true));
    auto* chips = new QWidget(card);
    auto* chipFlow = new OpacFlowLayout(chips, 8, 8);
    // The first of each pair is the value sent in the query, the second the key of its label. They
    // differ for "current", which is labelled with the `currentlyIssued` text.
    const std::pair<const char*, const char*> statuses[] = {
        {"all", "all"}, {"returned", "returned"}, {"current", "currentlyIssued"}};
    for (const auto& [value, label] : statuses) {
        auto* chip = new QPushButton(text(label), chips);
        chip->setObjectName(QStringLiteral("loan-history-status-") + QLatin1String(value));
        // `showHistoryFilters` compares this property with the query's status to decide which chip
        // is checked.
        chip->setProperty("status", QLatin1String(value));
        chip->setCheckable(true);
        opacSetAccessibleRole(chip, QAccessible::RadioButton); // one status of three
        opacFollowThemeStyle(chip, [chip] {
            const OpacColorScheme s = opacSchemeOf(chip);
            return QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 8px; padding: 5px 12px;"
                                  " background: transparent; color: %2; }"
                                  "QPushButton:checked { background: %3; color: %4; border-color: %3; }")
                .arg(s.outline.name(), s.onSurface.name(), s.secondaryContainer.name(),
                     s.onSecondaryContainer.name());
        });
        const QString status = QLatin1String(value);
        // The click has already toggled the chip, so clicking the checked one unchecks it. The
        // reload that follows sets the checks from the query again, which keeps exactly the
        // current status marked.
        connect(chip, &QPushButton::clicked, this, [this, status] {
            HistoryChange change;
            change.status = status;
            _updateHistoryQuery(change);
        });
        chipFlow->addWidget(chip);
        _statusChips << chip;
    }
    column->addWidget(chips);
    auto* dates = new QWidget(card);
    auto* dateFlow = new OpacFlowLayout(dates, 8, 8);
    for (bool from : {true, false}) {
        // The text first: the icon is made with its gap before a text.
        auto* button = new QPushButton(text(from ? "issuedFrom" : "issuedTo"), dates);
        button->setObjectName(from ? QStringLiteral("loan-history-from") : QStringLiteral("loan-history-to"));
        button->setMinimumHeight(36);
        opacSetThemedIcon(
            button, kEvent, [button] { return opacSchemeOf(button).primary; }, 18);
        opacFollowThemeStyle(button, [button] {
            const OpacColorScheme s = opacSchemeOf(button);
            return QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                                  " border-radius: 18px; padding: 6px 14px; font-weight: 600; }"
                                  "QPushButton:hover { background: %3; }")
                .arg(s.primary.name(), s.outline.name(),
                     opacWithAlpha(s.primary, 0.08).name(QColor::HexArgb));
        });
        connect(button, &QPushButton::clicked, this,
                [this, from] { opacLaunch(_pickHistoryDate(from), QStringLiteral("Account loan history")); });
        dateFlow->addWidget(button);
        (from ? _fromButton : _toButton) = button;
    }
    _clearDates = new QPushButton(text("clearDates"), dates);
    _clearDates->setObjectName(QStringLiteral("loan-history-clear-dates"));
    _clearDates->setMinimumHeight(36);
    opacFollowThemeStyle(_clearDates, [clear = _clearDates] { return opacTextButtonStyle(clear); });
    opacSetThemedIcon(
        _clearDates, OpacGlyph::Close, [clear = _clearDates] { return opacSchemeOf(clear).primary; }, 18);
    connect(_clearDates, &QPushButton::clicked, this, [this] {
        HistoryChange change;
        change.clearDates = true;
        _updateHistoryQuery(change);
    });
    dateFlow->addWidget(_clearDates);
    column->addWidget(dates);
    // Goes in at the top of the list card. The body of the render under way already sits at index
    // 0 and moves to 1, where later renders insert theirs.
    _listColumn->insertWidget(0, card);
}

// The filters show the query of the list shown: its status checked, its dates on their buttons.
void AccountRecordsPage::showHistoryFilters() {
    if (!_filters)
        buildHistoryFilters();
    // `setChecked` does not emit `clicked`, so bringing the chips in line with the query starts no
    // further load.
    for (QPushButton* chip : std::as_const(_statusChips))
        chip->setChecked(_history.status == chip->property("status").toString());
    const OpacDisplayFormat format = opacDisplayFormatOf(this);
    for (bool from : {true, false}) {
        const std::optional<QDate>& value = from ? _history.from : _history.to;
        QString label = text(from ? "issuedFrom" : "issuedTo");
        if (value)
            label += QStringLiteral(": ") + opacDisplayDate(accountDateOnly(*value), format);
        QPushButton* button = from ? _fromButton : _toButton;
        // Setting the text only when it differs spares the button a needless layout pass on each
        // render.
        if (button->text() != label)
            button->setText(label);
    }
    _clearDates->setEnabled(_history.from || _history.to);
    _filters->show();
}

// Makes the parts that last as long as the page: the header with back button, title and count
// pill, and the list card that holds filters, body and pager. Called from the first render, before
// anything uses `_list` or `_count`.
void AccountRecordsPage::buildFrame() {
    auto* frame = new QWidget(_content);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* header = new QFrame(frame);
    header->setObjectName(QStringLiteral("account-records-header"));
    header->setProperty("opacCard", true);
    header->setMinimumHeight(82);
    auto* headerFlow = new OpacFlowLayout(header, 14, 8);
    headerFlow->setContentsMargins(16, 16, 16, 16);
    headerFlow->addWidget(pagestyle::backButton(header, QStringLiteral("account-records-back"), onBack));
    auto* heading = plainLabel(title, header, true);
    heading->setWordWrap(false);
    QFont font = heading->font();
    font.setPixelSize(24);
    heading->setFont(font);
    headerFlow->addWidget(heading);
    headerFlow->setAlignment(heading, Qt::AlignVCenter);
    _count = plainLabel(QString(), header, true);
    _count->setWordWrap(false);
    // Fully rounded: a radius over half the height would be ignored.
    _count->setFixedHeight(28);
    _count->setObjectName(QStringLiteral("account-records-count"));
    // Hidden until a render has a number to show; while loading or after a failure there is none.
    _count->hide();
    opacFollowThemeStyle(_count, [pill = _count] {
        const OpacColorScheme s = opacSchemeOf(pill);
        return QStringLiteral("background: %1; color: %2; border-radius: 14px; padding: 0 12px;")
            .arg(s.secondaryContainer.name(), s.onSecondaryContainer.name());
    });
    headerFlow->addWidget(_count);
    headerFlow->setAlignment(_count, Qt::AlignVCenter);
    column->addWidget(header);
    _list = new QFrame(frame);
    _list->setObjectName(QStringLiteral("account-records-list"));
    _list->setProperty("opacCard", true);
    _listColumn = new QVBoxLayout(_list);
    _listColumn->setContentsMargins(14, 14, 14, 14);
    _listColumn->setSpacing(10);
    column->addWidget(_list);
    _column->addWidget(frame);
    _column->addStretch();
    // The page may already be visible, and a layout shows a widget added to a visible parent only
    // from the event loop, so the frame is shown explicitly.
    frame->show();
}

// The paging bar under the loan history, kept from render to render: only its numbers change.
void AccountRecordsPage::showPaging(const LoanHistoryPaging* paging) {
    // No bar for a null `paging`, nor when one page holds everything: 8 records at 10 a page with
    // a last page of 1 hide it. 12 records at 10 a page show it even if the reply names 1 as the
    // last page.
    if (!paging || (paging->lastPage <= 1 && paging->total <= paging->perPage)) {
        if (_pager)
            _pager->hide();
        return;
    }
    const QString language = opacLanguageOf(this);
    // The pager gets its language when constructed, so another language needs another pager. The
    // old one is hidden first because `deleteLater` leaves it in place until the event loop runs.
    if (_pager && _pagerLanguage != language) {
        _pager->hide();
        _pager->deleteLater();
        _pager = nullptr;
    }
    if (!_pager) {
        _pagerLanguage = language;
        _pager = new OpacDataPagination(language, _list);
        _pager->setObjectName(QStringLiteral("loan-history-pagination"));
        connect(_pager, &OpacDataPagination::pageChanged, this, [this](qint64 page) {
            HistoryChange change;
            change.page = page;
            _updateHistoryQuery(change);
        });
        connect(_pager, &OpacDataPagination::perPageChanged, this, [this](int perPage) {
            HistoryChange change;
            // No page is set, so `_updateHistoryQuery` goes back to page 1: page numbers of the
            // old size mean other records in the new one.
            change.perPage = perPage;
            _updateHistoryQuery(change);
        });
        // Added at the end of the card. Filters and body are inserted at index 0 or 1, so the
        // pager stays below them from render to render.
        _listColumn->addWidget(_pager);
    }
    _pager->setPaging(paging->page, paging->lastPage, paging->perPage, paging->total, {10, 20, 50});
    _pager->show();
}

// The first screenful of rows is made at once, the rest a screenful a frame later each, so that a
// long list shows without waiting for rows below the window; a new render drops the rest.
void AccountRecordsPage::addRows(QVBoxLayout* column, int at, QList<Json> records,
                                 std::function<QWidget*(const Json&)> make) {
    // Reckons 80 pixels a row, with two rows to spare and never fewer than 12. A window 900 pixels
    // high gives 900 / 80 + 2 = 13, so 200 records arrive in 16 batches; one of 720 gives 11,
    // raised to 12.
    const int screenful = qMax(12, window()->height() / 80 + 2);
    {
        OpacLayoutBatch batch(column);
        for (int made = 0; made < screenful && !records.isEmpty(); ++made) {
            QWidget* row = make(records.takeFirst());
            // `at` moves on with each row and is passed to the next batch, so the rows keep the
            // order of the records across batches.
            column->insertWidget(at++, row);
            batch.show(row);
        }
    }
    if (records.isEmpty())
        return;
    const int generation = _renderGeneration;
    // With `this` as context the timer does not fire once the page is destroyed. `column` may be
    // gone by then, as a newer render deletes the body it belongs to; the generation must
    // therefore be compared before the column is used.
    QTimer::singleShot(kFrameMs, this, [this, column, at, records, make, generation] {
        if (generation == _renderGeneration)
            addRows(column, at, records, make);
    });
}

// Draws the page from `_records`, `_history` and `_busyRecordId` and sends no request itself, so
// it can be called after any change of state. The body is in one of three states: loading, failed,
// or a list that may be empty.
void AccountRecordsPage::render() {
    // Raised before anything else, so that row batches of the previous render, still waiting on
    // their timer, find another number and stop.
    ++_renderGeneration;
    const QString language = opacLanguageOf(this);
    const Layout layout = layoutFor(pagestyle::scrollingContentWidth(this));
    // Remembered for `resizeEvent`, which renders again when the layout for the new width differs
    // from this one.
    _renderedLayout = layout;
    _column->setContentsMargins(layout.side, 24, layout.side, 32);
    if (!_list)
        buildFrame();
    if (_body) {
        // Deleted later: the button that led here may still be in its handler.
        _listColumn->removeWidget(_body);
        _body->hide();
        _body->deleteLater();
    }
    // Made in the list card from the start: a widget moved into another styles all of its own again,
    // and colours computed now are those of the page's theme.
    auto* content = new QWidget(_list);
    _body = content;
    // The pager stays below in either case. On the first loan-history list the filters do not
    // exist yet, and their own insertion at 0 puts them above this body.
    _listColumn->insertWidget(_filters ? 1 : 0, content); // under the filters
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    // Both stay unset while loading and after a failure; the end of this method then hides the
    // pill and the pager.
    std::optional<QString> count;
    std::optional<LoanHistoryPaging> paging;
    bool filters = false;
    if (!_records.done) {
        column->addWidget(busyIndicator(content, 180));
    } else if (_records.failed) {
        auto* error = new ErrorState(language, QStringLiteral("libraryLoadError"), content);
        error->setMinimumHeight(180);
        connect(error, &ErrorState::retryRequested, this, [this] { _reload(); });
        column->addWidget(error);
    } else {
        const QList<Json> records = accountRecordsOf(kind, _records.reply);
        if (kind == QLatin1String("loanHistory")) {
            paging = loanHistoryPaging(_records.reply, _history);
            // The total across all pages, not the rows of this one: page 2 of 34 loans counts 34.
            count = QString::number(paging->total);
            column->setSpacing(10);
            // Under the filters, which stand above the body.
            column->setContentsMargins(0, 2, 0, 0);
            // Called for an empty result as well, so that a filter that matched nothing can still
            // be changed.
            showHistoryFilters();
            filters = true;
            if (records.isEmpty()) {
                auto* empty = new QWidget(content);
                auto* emptyColumn = new QVBoxLayout(empty);
                auto* icon = new QLabel(empty);
                opacSetThemedPixmap(
                    icon, OpacGlyph::MenuBook, [empty] { return opacSchemeOf(empty).mutedText; }, 36);
                emptyColumn->addWidget(icon, 0, Qt::AlignHCenter);
                emptyColumn->addWidget(emptyText(text("noLoanHistory"), empty));
                column->addWidget(empty);
            }
            // Starts at the column's current count, after anything placed there before. An empty
            // list makes `addRows` return without a row.
            addRows(column, column->count(), records,
                    [this, content](const Json& record) { return _loanHistoryRow(record, content); });
        } else if (records.isEmpty()) {
            count = QStringLiteral("0");
            auto* empty = new QWidget(content);
            empty->setMinimumHeight(180);
            auto* emptyColumn = new QVBoxLayout(empty);
            emptyColumn->addStretch();
            auto* icon = new QLabel(empty);
            opacSetThemedPixmap(
                icon, OpacGlyph::MenuBook, [empty] { return opacSchemeOf(empty).mutedText; }, 36);
            emptyColumn->addWidget(icon, 0, Qt::AlignHCenter);
            emptyColumn->addWidget(emptyText(text("noRecords"), empty));
            emptyColumn->addStretch();
            column->addWidget(empty);
        } else {
            // A copy, because the lambda below may make rows some frames later, when this method
            // has long returned.
            const Json currency = jsonMember(_records.reply, "currencyCode");
            // For transactions the pill shows the outstanding amount instead of a number of rows.
            // For loans and holds it shows the count taken before the list was cut, but not less
            // than the records at hand.
            count = kind == QLatin1String("transactions")
                        ? formatOpacCurrencyMinor(jsonMember(_records.reply, "outstandingMinor"), language,
                                                  jsonMember(_records.reply, "currencyCode"))
                        : QString::number(qMax<qint64>(_records.listed, records.size()));
            column->setSpacing(8);
            const int rowWidth = layout.rowWidth;
            addRows(column, column->count(), records,
                    [this, currency, rowWidth, content](const Json& record) {
                        return _accountRecordRow(record, currency, rowWidth, content);
                    });
        }
    }
    // Shown with all it holds now, not at the next pass of the event loop: the frame that follows
    // the reply shows its rows.
    content->show();
    // While a load runs or after it failed, the filter card is hidden rather than deleted; the
    // next list that arrives shows it again with the query's values.
    if (_filters && !filters)
        _filters->hide();
    showPaging(paging ? &*paging : nullptr);
    if (count) {
        if (_count->text() != *count)
            _count->setText(*count);
        // The pill alone would read as a bare number, so its accessible name puts the page's title
        // before it, as in "Loans: 3".
        _count->setAccessibleName(title + QStringLiteral(": ") + *count);
    }
    _count->setVisible(count.has_value());
}

} // namespace opac
