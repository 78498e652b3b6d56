#pragma once

#include "core/opac_json.h"

#include <QFrame>
#include <QList>
#include <QPointer>

#include <functional>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class QPushButton;
class QToolButton;

namespace opac {

class OpacButtonSpinner;
class OpacFlowLayout;
class OpacTextField;

// One saved search on the search page: a pill with a run button and a delete button that shows
// while the pointer is over the pill or the focus is in it.
class SavedSearchChip : public QFrame {
    Q_OBJECT
public:
    SavedSearchChip(const QString& label, std::function<void()> onApply, std::function<void()> onDelete,
                    const QString& deleteTooltip, QWidget* parent = nullptr);
    ~SavedSearchChip() override;

    const QString label;
    const std::function<void()> onApply;
    const std::function<void()> onDelete;
    const QString deleteTooltip;

    QToolButton* applyButton() const { return _apply; }
    QToolButton* deleteButton() const { return _delete; }
    // The delete button's opacity as drawn now (0 hidden, 1 shown).
    qreal deleteOpacity() const;
    bool deleteRevealed() const { return _hovered || _focused || alwaysRevealed(); }

    static constexpr int kFadeMs = 120;
    // Touch platforms show the delete button at all times.
    static bool alwaysRevealed();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void applyTheme();

    QToolButton* _apply;
    QToolButton* _delete;
    QGraphicsOpacityEffect* _fade;
    QPropertyAnimation* _animation;
    QMetaObject::Connection _focusWatch;
    bool _hovered = false;
    bool _focused = false;
    QString _shownLook;
};

// The saved-search card of the search page: the name field with its save button, the status line
// and the chips. It shows what the page hands it; the page owns the state and the requests.
class SavedSearchCard : public QFrame {
    Q_OBJECT
public:
    explicit SavedSearchCard(QWidget* parent = nullptr);

    OpacTextField* nameField() const { return _name; }
    QPushButton* saveButton() const { return _save; }
    QLabel* statusLine() const { return _status; }

    struct View {
        QString language;
        bool saving = false;
        std::optional<QString> message;
        QList<Json> searches;
    };
    // `onApply` and `onDelete` receive the saved search of the chip.
    void render(const View& view, const std::function<void(const Json&)>& onApply,
                const std::function<void(const Json&)>& onDelete);
    QList<SavedSearchChip*> chips() const;

Q_SIGNALS:
    void saveRequested();

private:
    QLabel* _title;
    OpacTextField* _name;
    QPushButton* _save;
    OpacButtonSpinner* _spinner;
    QLabel* _status;
    QWidget* _chips;
    OpacFlowLayout* _flow;
    QList<Json> _shownSearches;
    QString _language;
    QString _shownLook;
    std::optional<QString> _shownMessage;
};

} // namespace opac
