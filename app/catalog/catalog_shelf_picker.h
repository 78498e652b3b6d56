#pragma once

#include "core/opac_json.h"
#include "widgets/opac_modal_barrier.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QProgressBar;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace opac {

// The dialog in which a member puts a title into one of their reading lists: one page of at most
// 20 lists as a single choice, the list that holds the title marked, paging, and a way to the
// reading lists page when there are none. A window of its own over the dimmed window beneath, so
// that the snack bars `onSelect` shows through its context land inside it. Busy while a choice is
// saved: then nothing closes it.
class CatalogShelfPicker : public OpacBarrierDialog {
    Q_OBJECT
public:
    using LoadChoices = std::function<QCoro::Task<Json>(int page)>;
    using OnSelect = std::function<QCoro::Task<bool>(QString shelfId, QWidget* context)>;

    CatalogShelfPicker(LoadChoices loadChoices, OnSelect onSelect, std::function<void()> onOpenReadingLists,
                       QWidget* parent);

    const LoadChoices loadChoices;
    const OnSelect onSelect;
    const std::function<void()> onOpenReadingLists;

    bool allowsOutsideClose() const override { return !busy(); }
    bool busy() const { return !_savingShelfId.isEmpty(); }
    bool loading() const { return _loading; }
    int page() const { return _page; }
    qint64 lastPage() const { return _lastPage; }
    std::optional<QString> selectedShelfId() const;
    // Shows `page`: a new load, which alone may change the picker once it answers.
    void loadPage(int page);
    // The content, whose window shows the snack bars of a choice.
    QWidget* content() const { return _content; }

    // The picker most recently opened and still shown (tests answer it).
    static CatalogShelfPicker* current();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void renderChoices();
    void focusShelfChoice();
    void place();
    void _load();
    QCoro::Task<> load(int serial);
    QCoro::Task<> _select(Json list);
    void _openReadingLists();

    Json _items = Json::array();
    int _page = 1;
    qint64 _lastPage = 1;
    int _requestSerial = 0;
    QString _savingShelfId;
    // The choice that takes the focus once enabled again (the one being saved), so that the focus
    // stays on the row the member chose.
    QString _focusShelfId;
    bool _loading = true;
    bool _failed = false;
    bool _unavailable = false;

    QWidget* _content;
    QToolButton* _close;
    QProgressBar* _progress;
    QStackedLayout* _body;
    QWidget* _spinnerView;
    QWidget* _failedView;
    QLabel* _failedText;
    QWidget* _listView;
    QVBoxLayout* _listLayout;
    QButtonGroup* _group;
    QWidget* _emptyView;
    QWidget* _paging;
    QToolButton* _previous;
    QToolButton* _next;
    QLabel* _pageText;
};

} // namespace opac
