#pragma once

#include "account/account_records_logic.h"
#include "core/opac_api.h"
#include "core/opac_json.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace opac {

class OpacDataPagination;

// One of the member's lists: "loans", "holds", "loanHistory" or "transactions". It loads the list
// when first shown; loan and hold rows carry the actions the backend allows (renew; pause, resume,
// cancel, delete a cancelled hold), one at a time. F5 loads the list again.
class AccountRecordsPage : public QWidget {
    Q_OBJECT
public:
    AccountRecordsPage(OpacApi* api, QString kind, QString title, std::function<void()> onBack,
                       QWidget* parent = nullptr);

    OpacApi* const api;
    const QString kind;
    const QString title;
    const std::function<void()> onBack;

    // Made in place of `old` (a switch of the language): asks for the loan history as filtered there.
    void keepChoicesOf(const AccountRecordsPage* old);

    // The list's current load: pending, failed, or its reply.
    struct Records {
        int ticket = 0;
        bool done = false;
        bool failed = false;
        Json reply = Json::object();
        // Records the reply listed, before it was cut to what the page shows.
        qint64 listed = 0;
    };
    const Records& records() const { return _records; }
    const std::optional<QString>& busyRecordId() const { return _busyRecordId; }
    const LoanHistoryQuery& historyQuery() const { return _history; }

    QString _endpoint() const;
    void _reload();
    struct HistoryChange {
        std::optional<QString> status;
        std::optional<QDate> from;
        std::optional<QDate> to;
        std::optional<qint64> page;
        std::optional<int> perPage;
        bool clearDates = false;
    };
    void _updateHistoryQuery(const HistoryChange& change);
    QCoro::Task<> _pickHistoryDate(bool from);
    // The end of the range a picked date would set; nothing when it would invert the range.
    std::optional<HistoryChange> _historyDateChange(bool from, const QDate& date) const;

    QCoro::Task<> _renew(Json record);
    QCoro::Task<> _runRecordAction(QString id, std::function<QCoro::Task<Json>()> request,
                                   std::function<QString(const Json&)> successMessage = {});
    QCoro::Task<> _deleteCancelledHold(QString id, Json record);

    // Tests answer the date picker through this seam: it gets the initial, first and last dates.
    static void setDatePickerForTesting(std::function<std::optional<QDate>(QDate, QDate, QDate)> picker);
    // Benchmarks learn through this seam when a list's reply is in hand, before the page shows it.
    static void setReplyObserverForTesting(std::function<void()> observer);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    QCoro::Task<> _load(int ticket, QString path);
    void render();
    void buildFrame();
    void showPaging(const LoanHistoryPaging* paging);
    QWidget* _accountRecordRow(const Json& record, const Json& currency, int width, QWidget* parent);
    QWidget* _loanHistoryRow(const Json& record, QWidget* parent);
    void buildHistoryFilters();
    void showHistoryFilters();
    QWidget* _recordAction(const Json& record, QWidget* parent);
    void addRows(QVBoxLayout* column, int at, QList<Json> records, std::function<QWidget*(const Json&)> make);
    QString text(const char* key) const;
    void setBusy(std::optional<QString> id);

    // What the rendered rows depend on of the page's width.
    struct Layout {
        int side = 0;
        int rowWidth = 0;
        bool operator==(const Layout& other) const {
            return side == other.side && (rowWidth >= 680) == (other.rowWidth >= 680);
        }
    };
    static Layout layoutFor(int available);
    Layout _renderedLayout;

    Records _records;
    std::optional<QString> _busyRecordId;
    LoanHistoryQuery _history;
    bool _started = false;
    int _tickets = 0;
    int _renderGeneration = 0;
    QWidget* _content = nullptr;
    QVBoxLayout* _column = nullptr;
    // Made once and kept across renders: the header with its count, the list card and its paging
    // bar. A render makes only what the list card holds above the bar.
    QLabel* _count = nullptr;
    QFrame* _list = nullptr;
    QVBoxLayout* _listColumn = nullptr;
    QWidget* _body = nullptr;
    // The loan history's filters, above the body: made once, then set to the query shown.
    QFrame* _filters = nullptr;
    QList<QPushButton*> _statusChips;
    QPushButton* _fromButton = nullptr;
    QPushButton* _toButton = nullptr;
    QPushButton* _clearDates = nullptr;
    OpacDataPagination* _pager = nullptr;
    QString _pagerLanguage;
};

} // namespace opac
