#pragma once

#include "core/opac_api.h"
#include "core/opac_json.h"
#include "widgets/opac_keyboard.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <optional>

class QBoxLayout;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace opac {

class CatalogCopiesTable;
class CatalogRatingSummary;
class OpacButtonSpinner;
class OpacCoverThumbnail;

// One catalogue title, opened as a route through `openCatalogTitle`: the header card (cover, title,
// authors, status, rating, details and actions), the description, subjects, copies and related
// titles.
class CatalogDetailPage : public QWidget {
    Q_OBJECT
public:
    CatalogDetailPage(OpacApi* api, QString catalogId, QWidget* parent = nullptr);

    OpacApi* const api;
    const QString catalogId;

    // The related titles the page keeps and draws: a strip a member scrolls through, whatever the
    // reply lists.
    static constexpr std::size_t kRelatedTitlesShown = 24;

    // What the page shows, for tests.
    bool isLoading() const { return _state.loading; }
    bool showsError() const { return !_state.loading && _state.failed; }
    const std::optional<Json>& detail() const { return _state.detail; }
    bool placingHold() const { return _state.placingHold; }
    bool savingRating() const { return _state.savingRating; }
    bool accessingDigital() const { return _state.accessingDigital; }
    // Whether the header card stands cover beside details (its inner width is 760 px or more).
    bool headerIsWide() const { return _headerWide; }

    // The actions behind the page's controls.
    QCoro::Task<> placeHold();
    QCoro::Task<> rateTitle(int rating);
    QCoro::Task<> shareTitle();
    // Opens ("stream") or saves ("download") the title's digital resource.
    QCoro::Task<> accessDigitalFromCatalog(Json item, QString purpose);
    // True when the title was added to the reading list; messages go to `context` (the picker).
    QCoro::Task<bool> selectShelfMembership(QString shelfId, QWidget* context);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct State {
        bool loading = true;
        bool failed = false;
        std::optional<Json> detail;
        bool placingHold = false;
        bool accessingDigital = false;
        bool savingRating = false;
        QSet<QString> savingShelfIds;
    };

    QString text(const char* key) const;
    QString _catalogPath(QStringView tail = {}) const;
    void _reload();
    QCoro::Task<> _load();
    QCoro::Task<> _sendView();
    void render();
    // The busy states of the actions and the rating, after a change of them.
    void _renderBusy();
    void _renderActionsBusy();
    void _renderRating(const Json& reply);
    void _placeStarsInTabOrder(CatalogRatingSummary* summary);
    QWidget* _buildBody(const Json& reply);
    // The header card: the cover and, beside it, the parts below in their order.
    QWidget* _buildHeader(const Json& reply, QWidget* parent);
    void _addStatusAndTitles(const Json& reply, QVBoxLayout* column);
    void _addRatingSlot(QVBoxLayout* column);
    void _addContributorsAndDetails(const Json& reply, QVBoxLayout* column);
    QFrame* _restrictedNotice(QWidget* parent);
    void _addPickupLibraries(const Json& reply, QVBoxLayout* column);
    void _addReferenceOnly(QVBoxLayout* column);
    QWidget* _actionsRow(const Json& reply, QWidget* parent);
    void _settleLayout();
    void _placeRelatedTitles();
    void _addRelatedTitles();
    void _placeHeader();
    void _openMemberServices();
    void _openShelfPicker();
    QCoro::Task<Json> _loadShelfChoices(int page);
    void _openReadingLists();

    State _state;
    int _loadTicket = 0;
    // The control an action that reloads the page started from (Place hold, a star), given the
    // focus again in the page the reload builds.
    std::optional<OpacFocusReturn> _focusAfterLoad;
    QString _language;
    QScrollArea* _scroll = nullptr;
    QPointer<QWidget> _body;
    // The body's column, and whether its related titles are still to come (after the first frame).
    QPointer<QVBoxLayout> _column;
    bool _relatedPending = false;
    bool _relatedAfterPaint = false;
    // The copies table of the shown reply, kept across reloads that bring the same copies.
    QPointer<CatalogCopiesTable> _copies;
    QPointer<QWidget> _headerCard;
    QPointer<QBoxLayout> _headerLayout;
    QPointer<OpacCoverThumbnail> _cover;
    QPointer<QWidget> _ratingSlot;
    QPointer<QPushButton> _holdButton;
    QPointer<QPushButton> _readButton;
    QPointer<QPushButton> _downloadButton;
    // The 16 px progress rings of the hold and read buttons (children of their buttons).
    OpacButtonSpinner* _holdSpinner = nullptr;
    OpacButtonSpinner* _readSpinner = nullptr;
    bool _headerWide = false;
};

// The one way to open a title: pushes a new title page as a route above `context`'s screen.
void openCatalogTitle(QWidget* context, OpacApi* api, const QString& catalogId);

} // namespace opac
