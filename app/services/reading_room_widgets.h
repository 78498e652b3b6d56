#pragma once

#include "widgets/opac_icons.h"

#include <QAbstractButton>
#include <QFrame>
#include <QList>
#include <QPushButton>
#include <QString>

class QBoxLayout;
class QLabel;

// The small pieces of the reading-room page: the empty-state box, the step indicator, the amber
// warning of the cancel dialog, the section heading and the choice chips.
namespace opac {

namespace readingroomglyph {
inline constexpr OpacGlyph kSeat = OpacGlyph(0xe903);
inline constexpr OpacGlyph kRoom = OpacGlyph(0xeb4f);
inline constexpr OpacGlyph kCalendar = OpacGlyph(0xe935);
inline constexpr OpacGlyph kCalendarBusy = OpacGlyph(0xe615);
inline constexpr OpacGlyph kSearch = OpacGlyph(0xe8b6);
inline constexpr OpacGlyph kWarning = OpacGlyph(0xe002);
} // namespace readingroomglyph

// A full-width box (at least 116 high) with the icon above the bold, centred message, on a faint
// tint of the primary colour.
class OpacEmpty : public QFrame {
    Q_OBJECT
public:
    OpacEmpty(const QString& message, OpacGlyph icon, QWidget* parent = nullptr);
    void setMessage(const QString& message);
    QString message() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OpacGlyph _glyph;
    QLabel* _icon;
    QLabel* _message;
};

class ReadingRoomStepCell;

// The four steps of a reservation: room, time, seat, confirm. Four columns from 520 wide, else two.
class ReadingRoomSteps : public QWidget {
    Q_OBJECT
public:
    explicit ReadingRoomSteps(QWidget* parent = nullptr);
    void setState(const QString& languageCode, bool hasRoom, bool hasSlot, bool hasPosition);
    int columns() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void place();
    QList<ReadingRoomStepCell*> _cells;
};

// The refusal of a cancellation: a warning icon and the message on amber, announced when it changes.
class ReadingRoomCancellationWarning : public QFrame {
    Q_OBJECT
public:
    explicit ReadingRoomCancellationWarning(const QString& message, QWidget* parent = nullptr);
    void setMessage(const QString& message);
    QString message() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTheme();
    QLabel* _icon;
    QLabel* _text;
};

// The heading of the page's sections: larger and bolder than body text.
QLabel* readingRoomSectionHeading(const QString& text, QWidget* parent);

// A selectable chip; its checked state is set by the page's render step.
QPushButton* readingRoomChip(const QString& text, QWidget* parent, bool seatIcon = false);

// Lays its items out in rows that wrap, in the reading direction, with `gap` between them.
class ReadingRoomWrap : public QWidget {
public:
    explicit ReadingRoomWrap(QWidget* parent = nullptr, int gap = 8);
    // Removes and deletes (later) every item.
    void clear();
    void add(QWidget* item);
    QList<QWidget*> items() const { return _items; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, heightForWidth(width())}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int arrange(int width, bool apply) const;
    QList<QWidget*> _items;
    int _gap;
};

// A control row of the booking form: side by side in equal widths from 620 wide, else one under
// the other, with gaps of 12.
class ReadingRoomFormRow : public QWidget {
public:
    explicit ReadingRoomFormRow(QWidget* parent);
    void add(QWidget* control);
    bool sideBySide() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QBoxLayout* _layout;
};

// The day of the booking drawn like a text field, with its label and a calendar icon; a press opens
// the date picker.
class ReadingRoomDateField : public QAbstractButton {
public:
    explicit ReadingRoomDateField(QWidget* parent);
    void setLabel(const QString& label);
    // The day shown: the field's text, and its value for assistive technology (named by its label).
    void setDay(const QString& day);
    QSize sizeHint() const override { return {180, 56}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _label;
};

// The faint primary tint under empty boxes, chips and icon tiles.
QColor readingRoomPrimaryContainer(const QWidget* context, qreal opacity = 1.0);

} // namespace opac
