#pragma once

#include "core/opac_api.h"
#include "services/library_calendar.h"

#include <QDate>
#include <QFrame>

#include <optional>

class QLabel;
class QToolButton;
class QPushButton;
class QVBoxLayout;

namespace opac {

class OpacCompactSelect;

// A read-only month calendar of the library's holidays and closures: a month grid with markers and
// a panel listing the month's holidays and closures. Every change of month loads
// GET /library/calendar for it; only the newest request's outcome is shown.
class LibraryCalendarSection : public QFrame {
    Q_OBJECT
public:
    explicit LibraryCalendarSection(OpacApi* api, QWidget* parent = nullptr);

    OpacApi* const api;

    enum class State { Loading, Failed, Loaded };
    State state() const { return _state; }
    QDate visibleMonth() const { return _visibleMonth; }
    const Json& calendar() const { return _calendar; }

    void _moveMonth(int delta);
    void _setMonth(std::optional<int> year, std::optional<int> month);
    void _showToday();
    void _retry();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> _load();
    void buildFrame();
    void renderControls();
    void renderBody();
    void addEntries(QWidget* panel, QStringList entries, int generation);

    QDate _visibleMonth;
    State _state = State::Loading;
    Json _calendar;
    int _requests = 0;          // only the newest month's reply may change the section
    int _entriesGeneration = 0; // the body whose side panel lines are still being added
    bool _built = false;
    bool _builtDark = false;
    OpacCompactSelect* _monthSelect = nullptr;
    OpacCompactSelect* _yearSelect = nullptr;
    QWidget* _body = nullptr;
    QVBoxLayout* _column = nullptr;
};

} // namespace opac
