#pragma once

#include "catalog/new_arrivals_filter.h"
#include "core/opac_api.h"
#include "core/opac_json.h"

#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace opac {

class BookCard;

// A titled horizontal carousel of book cards: the heading row with an optional view-all button and
// two arrows, an optional extra under it, and the strip with its always visible scrollbar. Nothing
// at all (zero size) without items. The strip is kept when the items change, so its position lasts.
class BookSection : public QWidget {
    Q_OBJECT
public:
    BookSection(QString title, Json items, OpacApi* api, QWidget* headerExtra, bool showViewAll,
                std::function<void()> onViewAll, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setItems(Json items);
    const Json& items() const { return _items; }
    QScrollArea* strip() const { return _strip; }
    int cardWidth() const { return _cardWidth; }
    QList<BookCard*> cards() const { return _cards; }

    // Scrolls the strip by one step (+1 towards the end of the list, -1 towards its start) and
    // completes when the scroll has ended.
    QCoro::Task<> _move(int direction);

    // Asks early for the covers of the cards in sight, once laid out and before they are drawn, so
    // that they are fetched while the page paints.
    void prefetchCoversInSight();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuildCards();
    void applyCardWidth();
    void applyTheme();
    void refreshArrows();

    QString _title;
    Json _items;
    OpacApi* _api;
    std::function<void()> _onViewAll;
    QPushButton* _viewAll = nullptr;
    QToolButton* _previous = nullptr;
    QToolButton* _next = nullptr;
    QScrollArea* _strip = nullptr;
    QWidget* _row = nullptr;
    QHBoxLayout* _rowLayout = nullptr;
    QList<BookCard*> _cards;
    int _cardWidth = 0;
    QPointer<QPropertyAnimation> _animation;
    QColor _arrowColor;
    bool _arrowsRtl = false;
};

// The home page's new arrivals: one carousel and, when the library offers the digital library and
// the list holds e-books, a books/e-books switch that filters it. The member's choice lasts while
// the section does, also across new items.
class NewArrivalsSection : public QWidget {
    Q_OBJECT
public:
    NewArrivalsSection(QString title, Json items, OpacApi* api, bool digitalLibraryEnabled, bool showViewAll,
                       std::function<void()> onViewAll, QWidget* parent = nullptr);

    void setItems(Json items, bool digitalLibraryEnabled);
    BookSection* section() const { return _section; }
    NewArrivalCategory shownCategory() const { return _view.category; }
    // What the member chose, shown or not (a list without e-books shows the books).
    NewArrivalCategory chosenCategory() const { return _category; }
    bool showsSwitch() const { return _view.showSwitch; }
    void choose(NewArrivalCategory category);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void applyTheme();

    Json _items;
    bool _digitalLibraryEnabled;
    NewArrivalCategory _category = NewArrivalCategory::books;
    NewArrivalsView _view;
    BookSection* _section = nullptr;
    QWidget* _switch = nullptr;
    QPushButton* _books = nullptr;
    QPushButton* _ebooks = nullptr;
};

} // namespace opac
