#pragma once

#include "core/opac_display.h"
#include "core/opac_json.h"

#include <QDateTime>
#include <QFrame>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace opac {

class OpacSelectField;

// What a loan card shows besides its loan: the page's language and display format, the member's
// reading lists, and the moment at which the card decides whether the loan is active.
struct DigitalLoanCardContext {
    QString languageCode;
    OpacDisplayFormat displayFormat;
    Json readingLists = Json::array();
    QDateTime now;
};

struct DigitalLoanCardActions {
    std::function<void(const Json& loan)> read;
    std::function<void(const Json& loan)> download;
    std::function<void(const Json& loan)> returnEarly;
    std::function<void(const Json& loan)> clear;
    std::function<void(const Json& loan, const QString& readingListId)> addToReadingList;
};

// One loan of the digital shelf: cover, title, type and format; for an active loan its expiry, the
// reading-list select and its read, download and return buttons; for a past one its status badge
// and the clear button; the reading progress in every case. Every control is disabled while the
// page runs an action, and the texts of the running action's button read "Working...".
class DigitalLoanCard : public QFrame {
    Q_OBJECT
public:
    DigitalLoanCard(Json loan, const DigitalLoanCardContext& context, DigitalLoanCardActions actions,
                    QWidget* parent = nullptr);

    const Json& loan() const { return _loan; }
    QString loanId() const { return _id; }
    // Whether the loan counted as active when the card was built.
    bool isActive() const { return _active; }
    // The page's busy key: empty when no action runs.
    void setBusyKey(const QString& key);

private:
    QString text(const char* key) const;
    void renderBusy();

    Json _loan;
    QString _id;
    QString _languageCode;
    bool _active = false;
    bool _audio = false;
    QString _busyKey;
    DigitalLoanCardActions _actions;
    QPushButton* _read = nullptr;
    QPushButton* _download = nullptr;
    QPushButton* _return = nullptr;
    QPushButton* _clear = nullptr;
    OpacSelectField* _readingList = nullptr;
};

} // namespace opac
