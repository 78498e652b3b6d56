#pragma once

#include "core/opac_display.h"
#include "core/opac_json.h"
#include "widgets/opac_modal_barrier.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFrame>
#include <QPointer>
#include <QStaticText>
#include <QString>

#include <array>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace opac {

class OpacProgressCircle;

// The primary-container colour the inbox uses for unread rows and the unread pill.
QColor notificationPrimaryContainer(const QWidget* context);

// A card of the notifications page: the surface colour, 18 px corners and an outline-variant border.
class NotificationSurfaceCard : public QFrame {
public:
    explicit NotificationSurfaceCard(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One notification of the inbox: read or unread look, title, body and date, the details and delete
// actions. The texts and the leading icon are painted (two hundred rows build quickly); `update`
// changes only what differs, so a refresh keeps focus and scroll position.
class NotificationRow : public QFrame {
    Q_OBJECT
public:
    NotificationRow(std::function<void(const Json&)> onOpen, std::function<void(const Json&)> onDelete,
                    QWidget* parent = nullptr);

    // `deleting`: this row is being deleted; `deletionRunning`: some deletion runs.
    void update(const Json& notification, bool deleting, bool clearing, bool deletionRunning,
                const OpacDisplayFormat& format, const QString& languageCode);
    const Json& notification() const { return _notification; }
    bool unread() const { return _unread; }
    QString titleText() const { return _titleText; }
    QString bodyText() const { return _bodyText; }
    QString dateText() const { return _dateText; }
    // The icons of the two actions in the colours of the theme in force.
    void applyTheme();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setKeys(const QString& id);
    struct Blocks {
        QRect icon, title, body, date;
        // The title and message as drawn: cut to a few lines (the details show them whole).
        QString titleShown, bodyShown;
        int height = 0;
        int width = -1; // the width these are for
    };
    Blocks blocksFor(int width) const;
    void placeActions();

    std::function<void(const Json&)> _onOpen;
    std::function<void(const Json&)> _onDelete;
    Json _notification;
    QString _id;
    bool _unread = false;
    bool _openEnabled = true;
    QString _titleText, _bodyText, _dateText;
    QString _shownKey; // what the last update showed
    bool _deleting = false;
    bool _clearing = false;
    bool _deletionRunning = false;
    OpacDisplayFormat _format;
    QString _language;
    mutable int _staticWidth = -1;
    mutable Qt::LayoutDirection _staticDirection = Qt::LeftToRight;
    mutable QStaticText _titleStatic, _bodyStatic, _dateStatic;
    mutable std::array<Blocks, 4> _cached; // the newest first
    QWidget* _actions = nullptr;
    QToolButton* _details = nullptr;
    QToolButton* _delete = nullptr;
    OpacProgressCircle* _progress = nullptr;
};

// The style sheet of the rows' action buttons, set once on the card that holds them.
QString notificationRowActionsStyle(const QWidget* context);

// A compact on/off switch.
class NotificationSwitch : public QAbstractButton {
public:
    explicit NotificationSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {44, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The details of one notification: its title, body and date, "View details" when it has an action
// and "Close". Accepted means "View details".
class NotificationDetailsDialog : public OpacBarrierDialog {
    Q_OBJECT
public:
    NotificationDetailsDialog(QWidget* parent, const Json& notification, const OpacDisplayFormat& format,
                              const QString& languageCode);
    QPushButton* viewDetailsButton() const { return _view; }
    QPushButton* closeButton() const { return _close; }
    static NotificationDetailsDialog* current();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* _view = nullptr;
    QPushButton* _close = nullptr;
};

// The typed-back confirmation of clearing the inbox: "Clear all" is enabled, and Enter confirms,
// only while the field's trimmed text is the four-digit code.
class ClearNotificationsDialog : public OpacBarrierDialog {
    Q_OBJECT
public:
    ClearNotificationsDialog(QWidget* parent, const QString& code, const QString& languageCode);
    const QString& code() const { return _code; }
    QLineEdit* field() const { return _field; }
    QPushButton* confirmButton() const { return _confirm; }
    QPushButton* cancelButton() const { return _cancel; }
    static ClearNotificationsDialog* current();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool matches() const;

    QString _code;
    QLineEdit* _field = nullptr;
    QPushButton* _confirm = nullptr;
    QPushButton* _cancel = nullptr;
};

// A four-digit confirmation code from the system's secure random source, in ASCII digits.
QString notificationClearCode();

} // namespace opac
