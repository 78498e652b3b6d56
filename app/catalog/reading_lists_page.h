#pragma once

#include "core/opac_api.h"
#include "core/opac_json.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace opac {

class OpacButtonSpinner;
class OpacSelectField;
class OpacTextField;
class OpacTileGrid;

// The member's reading lists: a header, the form that creates a list, and a grid of the lists, each
// of which opens the editor or is deleted. Loads afresh each time it is made.
class ShelvesPage : public QWidget {
    Q_OBJECT
public:
    ShelvesPage(OpacApi* api, std::function<void()> onBack, QWidget* parent = nullptr);

    OpacApi* const api;
    const std::function<void()> onBack;

    // Columns of the grid at an available width: 3 from 980, 2 from 620, else 1.
    static int columnsFor(int width);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    enum class Load { Waiting, Answered, Failed };
    void render();
    void renderLists();
    void followWindowWidth();
    void _load();
    QCoro::Task<> load(int serial);
    QCoro::Task<> _create();
    QCoro::Task<> _edit(Json list);
    QCoro::Task<> _delete(Json list);
    QWidget* listCard(const Json& list, QWidget* parent);

    // The state: the latest load and its lists (kept while a later load runs), the create form.
    Load _loadState = Load::Waiting;
    int _loadSerial = 0;
    std::optional<Json> _lists;
    bool _nameError = false;
    QString _readingStatus;
    bool _creating = false;

    std::function<void()> _applyTexts;
    QPointer<QWidget> _watchedWindow;
    QWidget* _body;
    QVBoxLayout* _layout;
    QWidget* _spinner;
    QWidget* _failure;
    QWidget* _content;
    QWidget* _iconTile;
    QLabel* _headerChip;
    QLabel* _headingChip;
    OpacTextField* _name;
    QLabel* _nameErrorLine;
    OpacSelectField* _status;
    QPushButton* _createButton;
    OpacButtonSpinner* _createSpinner;
    QWidget* _listArea;
    QVBoxLayout* _listLayout;
};

} // namespace opac
