#pragma once

#include "core/opac_api.h"
#include "core/opac_json.h"
#include "widgets/opac_modal_barrier.h"

#include <QCoroTask>
#include <QPointer>

#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace opac {

class OpacButtonSpinner;
class OpacInlineNotice;
class OpacProgressCircle;
class OpacSelectField;
class OpacTextField;

// Renames one reading list, sets its status, pages through its titles (50 a page), opens a title
// and removes titles. It is no window of its own: it stands inside the page that holds the reading
// lists (above a blurred barrier over that page), so that a title opened from it comes above it and
// leaves it open beneath. Finishes Accepted after a save, and after any close once a title was
// removed (a close from outside included); Rejected otherwise. Closes from outside (a click on the
// barrier, Escape) are refused while it saves, removes or holds changes.
class ShelfEditorDialog : public OpacBarrierDialog {
    Q_OBJECT
public:
    // `area` is the page it covers; it stands centred in it.
    ShelfEditorDialog(OpacApi* api, Json shelf, QWidget* area);

    OpacApi* const api;
    const Json shelf;

    bool allowsOutsideClose() const override;
    bool isDirty() const;
    bool itemsChanged() const { return _itemsChanged; }
    int page() const { return _page; }
    int lastPage() const { return _lastPage; }

    // The editor most recently opened and still shown (tests answer it).
    static ShelfEditorDialog* current();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeFromOutside() override;

private:
    bool busy() const { return _saving || _removingCatalogId.has_value(); }
    bool canSave() const;
    void render();
    void renderItems();
    void place();
    void _loadItems(int page = 1);
    QCoro::Task<> loadItems(int page);
    QCoro::Task<> _save();
    QCoro::Task<> _remove(Json item);
    void _openCatalogItem(const Json& item);
    void _close();
    QWidget* titleCard(const Json& item);

    QString _shelfId;
    QString _initialName;
    QString _initialStatus;
    QString _readingStatus;
    Json _items = Json::array();
    bool _loading = true;
    bool _saving = false;
    bool _itemsChanged = false;
    std::optional<QString> _removingCatalogId;
    std::optional<QString> _error;
    std::optional<QString> _notice;
    int _page = 1;
    int _lastPage = 1;
    std::int64_t _total = 0;

    QPointer<QWidget> _area;
    QScrollArea* _scroll;
    OpacTextField* _name;
    OpacSelectField* _status;
    QToolButton* _closeButton;
    OpacInlineNotice* _errorNotice;
    OpacInlineNotice* _successNotice;
    QLabel* _heading;
    OpacProgressCircle* _headingSpinner;
    QWidget* _itemsBox;
    QVBoxLayout* _itemsLayout;
    QWidget* _paging;
    QToolButton* _previous;
    QToolButton* _next;
    QLabel* _pageText;
    QPushButton* _cancel;
    QPushButton* _saveButton;
    OpacButtonSpinner* _saveSpinner;
};

// Opens the editor over the page that holds `context` (inside its route) and completes with true
// when the lists should be loaded again: after a save, or once a title was removed.
QCoro::Task<bool> editOpacReadingList(QWidget* context, OpacApi* api, Json shelf);

} // namespace opac
