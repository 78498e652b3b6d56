#pragma once

#include "core/opac_json.h"
#include "widgets/opac_tile_grid.h"

#include <QFrame>

#include <functional>

class QPushButton;

namespace opac {

// One resource of the digital collection: the cover across the card (a book icon without one), the
// title, "<format> · <loanDays> days" and a button across the card: "Read now" for a resource open
// to all members, else "Borrow".
class DigitalResourceCard : public QFrame {
    Q_OBJECT
public:
    DigitalResourceCard(Json resource, const QString& languageCode, std::function<void(const Json&)> onPress,
                        QWidget* parent = nullptr);

    const Json& resource() const { return _resource; }
    bool isOpenToMembers() const { return _open; }
    QPushButton* button() const { return _button; }

private:
    Json _resource;
    bool _open = false;
    QPushButton* _button;
};

// The collection's grid: 4 columns from 900 px, 3 from 600, 2 from 380, else 1; 12 px between cells;
// each cell 0.72 times as wide as it is high. It does not scroll by itself.
class DigitalResourceGrid : public OpacTileGrid {
    Q_OBJECT
public:
    explicit DigitalResourceGrid(QWidget* parent = nullptr);
    // Enables or disables every card's button (disabled while the page runs an action).
    void setButtonsEnabled(bool enabled);
};

} // namespace opac
