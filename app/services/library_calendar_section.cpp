/*
 * Shows the library calendar as a card: a header, month controls, and a body that is a busy bar,
 * an error with a retry button, or the month grid with its closure lines. The constructor starts
 * the first load while the widgets wait for the first show, so either can finish first, and _built
 * tells whether there is anything to draw into. The controls set _visibleMonth and start _load,
 * which stores the cut reply in _calendar and calls renderBody. _requests drops replies overtaken
 * by a later load; _entriesGeneration does so for lines still waiting to be added.
 */
#include "services/library_calendar_section.h"

#include "core/opac_platform.h"
#include "core/opac_run_away.h"
#include "core/opac_strings.h"
#include "services/library_page_parts.h"
#include "widgets/opac_accessible.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_layout_batch.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_select_field.h"
#include "widgets/opac_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>

#include <memory>

namespace opac {

namespace {

constexpr OpacGlyph kCalendarGlyph = OpacGlyph(0xe878); // event
constexpr OpacGlyph kEventBusyGlyph = OpacGlyph(0xe615);
constexpr OpacGlyph kRefreshGlyph = OpacGlyph(0xe5d5);
// Between two batches of the side panel's lines: a frame.
constexpr int kEntriesFrameMs = 16;

// One day of the grid: the day number and up to two marker pills. Its summary is its tooltip and
// what assistive technology reads.
class DayCell : public QWidget {
public:
    DayCell(LibraryCalendarCell cell, QWidget* parent) : QWidget(parent), _cell(std::move(cell)) {
        setObjectName(QStringLiteral("library-calendar-day-") + _cell.dateKey);
        setToolTip(pagestyle::plainToolTip(_cell.summary));
        setAccessibleName(_cell.summary);
        opacSetAccessibleRole(this, QAccessible::StaticText);
        setAttribute(Qt::WA_Hover);
    }
    const LibraryCalendarCell& cell() const { return _cell; }

protected:
    // Paints the frame, the day number, then the pills from the bottom up as far as they fit.
    // Colours and direction are read at each paint, so a change of either needs only a repaint.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const OpacColorScheme scheme = opacSchemeOf(this);
        // Half a pixel inwards, so that the 1-pixel outline falls on whole pixels and is not cut
        // at the edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor accent = scheme.tertiary.isValid() ? scheme.tertiary : scheme.secondary;
        painter.setPen(
            QPen(_cell.markers.isEmpty() ? scheme.outlineVariant : opacWithAlpha(accent, 0.45), 1));
        painter.setBrush(scheme.surfaceContainerLowest);
        painter.drawRoundedRect(box, 10, 10);

        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRectF inner = box.adjusted(6, 4, -6, -4);
        QFont number = font();
        number.setWeight(QFont::DemiBold);
        const QString day = QString::number(_cell.date.day()); // plain digits in every language
        // The number takes at most 45% of the inner height and leaves the rest to the pills. An
        // inner height of 30 allows 13.5, so a taller font is set to int(13.5 * 0.8) = 10 pixels.
        const qreal numberHeight = qMin<qreal>(QFontMetricsF(number).height(), inner.height() * 0.45);
        // Shrunk to fit a small cell.
        if (QFontMetricsF(number).height() > numberHeight && numberHeight > 4)
            number.setPixelSize(qMax(6, int(numberHeight * 0.8)));
        painter.setFont(number);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRectF(inner.left(), inner.top(), inner.width(), numberHeight),
                         Qt::AlignTop | (rtl ? Qt::AlignRight : Qt::AlignLeft), day);

        // At most two pills, stacked at the bottom.
        const int shown = int(qMin<qsizetype>(2, _cell.markers.size()));
        QFont small = font();
        // A fifth of the inner height, held between 8 and 11 pixels: 45 gives 9, 80 gives 11.
        small.setPixelSize(qMax(8, qMin(11, int(inner.height() / 5))));
        small.setWeight(QFont::Bold);
        const QFontMetricsF metrics(small);
        const qreal pillHeight = metrics.height() + 2;
        painter.setFont(small);
        qreal y = inner.bottom();
        // The last shown marker comes first because y climbs from the bottom edge; the first
        // marker ends up on top.
        for (int i = shown - 1; i >= 0; --i) {
            const QRectF pill(inner.left(), y - pillHeight, inner.width(), pillHeight);
            // A pill that would reach into the number's band ends the loop, so a low cell shows
            // one pill or none.
            if (pill.top() < inner.top() + numberHeight)
                break;
            painter.setPen(QPen(opacWithAlpha(scheme.error, 0.25), 1));
            painter.setBrush(opacWithAlpha(scheme.error, 0.09));
            painter.drawRoundedRect(pill, pillHeight / 2, pillHeight / 2);
            painter.setPen(scheme.error);
            painter.drawText(pill.adjusted(5, 0, -5, 0), Qt::AlignVCenter | Qt::AlignHCenter,
                             metrics.elidedText(_cell.markers[i].label, Qt::ElideRight, pill.width() - 10));
            y -= pillHeight + 2;
        }
    }

private:
    LibraryCalendarCell _cell;
};

// Seven columns, 4 pixels apart; cells 1.25 times as wide as high from 520 pixels on, else 0.78.
class MonthGrid : public QWidget {
public:
    // Creates one child per cell, blanks included, so that a child's index alone gives its row and
    // column in resizeEvent. No layout is used: the class reports a height for a width and places
    // the children itself.
    MonthGrid(const LibraryCalendarMonth& month, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("library-calendar-grid"));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Without this flag a parent layout does not ask for heightForWidth, and the height would
        // not follow the width.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        for (const LibraryCalendarCell& cell : month.cells) {
            QWidget* widget =
                cell.date.isValid() ? static_cast<QWidget*>(new DayCell(cell, this)) : new QWidget(this);
            if (!cell.date.isValid())
                widget->setObjectName(QStringLiteral("library-calendar-blank"));
            _cells << widget;
        }
    }
    // Takes the width of the whole grid, not of a cell. heightForWidth and resizeEvent must both
    // use it, or the rows would not fit the height that was asked for.
    static qreal ratio(int width) { return width >= 520 ? 1.25 : 0.78; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // Rounds up to whole weeks: 35 cells make 5 rows, 36 make 6.
        const int rows = int((_cells.size() + 6) / 7);
        // Six gaps of 4 pixels lie between seven columns. At 560 pixels a cell is 536 / 7 = 76.57
        // wide and 61.26 high, so 5 rows with 4 gaps come to 322.
        const qreal cellWidth = (width - 6 * 4) / 7.0;
        return rows == 0 ? 0 : int(rows * (cellWidth / ratio(width)) + (rows - 1) * 4);
    }
    QSize sizeHint() const override { return {560, heightForWidth(560)}; }
    // Lets a layout squeeze the grid below its preferred size instead of forcing a minimum on the
    // page.
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // Only the width counts here, with the arithmetic of heightForWidth, so cells keep their
        // ratio even when the grid is given more height.
        const int width = event->size().width();
        const qreal cellWidth = (width - 6 * 4) / 7.0;
        const qreal cellHeight = cellWidth / ratio(width);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (int i = 0; i < _cells.size(); ++i) {
            const int column = i % 7;
            const int row = i / 7;
            const qreal x = column * (cellWidth + 4);
            // From right to left, column 0 starts at the right edge: at width 560 its x is 560 - 0
            // - 76.57 = 483.43. Rounding comes last, so it does not add up along a row.
            _cells[i]->setGeometry(
                QRectF(rtl ? width - x - cellWidth : x, row * (cellHeight + 4), cellWidth, cellHeight)
                    .toRect());
        }
    }

private:
    QList<QWidget*> _cells;
};

// The grid part and the side panel: side by side from 850 pixels on, else the panel under the grid.
class CalendarBody : public QWidget {
public:
    // The parts are made inside the body: a tree of widgets moved into the page afterwards is styled
    // again widget by widget, which took longer than building it.
    explicit CalendarBody(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("library-calendar-body"));
    }
    // To be called once, with parts made inside this body. Until then there is no layout, and
    // resizeEvent leaves the arrangement alone.
    void setParts(QWidget* gridPart, QWidget* panel) {
        _layout = new QBoxLayout(QBoxLayout::TopToBottom, this);
        _layout->setContentsMargins(0, 0, 0, 0);
        _holder = new QWidget(this);
        auto* holder = new QVBoxLayout(_holder);
        holder->setContentsMargins(0, 0, 0, 0);
        holder->addWidget(panel);
        // Takes the spare height under the panel, which would otherwise stretch to the height of
        // the grid beside it.
        holder->addStretch(1);
        _layout->addWidget(gridPart, 1);
        _layout->addWidget(_holder, 0);
        apply(false);
    }
    bool isSideBySide() const { return _wide; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (_layout)
            apply(event->size().width() >= 850);
    }

private:
    // Switches between the two arrangements and returns early while the same one stays, so a
    // resize that does not cross the limit leaves the layout settings untouched.
    void apply(bool wide) {
        if (wide == _wide && _applied)
            return;
        _applied = true;
        _wide = wide;
        _layout->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        _layout->setSpacing(wide ? 18 : 16);
        // 27 is the 22 pixels of the weekday row plus the 5 below it in renderBody, which puts the
        // top of the panel level with the first week. Change them together.
        _holder->layout()->setContentsMargins(0, wide ? 27 : 0, 0, 0);
        // setFixedWidth sets both the minimum and the maximum, so the stacked case has to release
        // both.
        if (wide)
            _holder->setFixedWidth(270);
        else
            _holder->setMaximumWidth(QWIDGETSIZE_MAX), _holder->setMinimumWidth(0);
    }

    QWidget* _holder = nullptr;
    QBoxLayout* _layout = nullptr;
    bool _wide = false;
    // Tells the first call of apply from later ones: _wide starts as false, so apply(false) would
    // otherwise return before setting anything.
    bool _applied = false;
};

// One line of the side panel: icon, text in bold, a chevron; a bar on the start edge.
class EntryLine : public QWidget {
public:
    EntryLine(const QString& text, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("library-calendar-entry"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 8, 8);
        row->setSpacing(8);
        // Looks the colour up at each call, so the icon, text and chevron can be coloured again
        // after a change of theme.
        auto error = [this] { return opacSchemeOf(this).error; };
        auto* icon = new QLabel(this);
        opacSetThemedPixmap(icon, kEventBusyGlyph, error, 18);
        row->addWidget(icon, 0, Qt::AlignTop);
        // A holiday's name keeps to three lines: the panel stays as wide and as tall as its day.
        _text = new OpacElidedText(text, 3, this);
        _text->setObjectName(QStringLiteral("library-calendar-entry-text"));
        QFont bold = _text->font();
        bold.setWeight(QFont::Bold);
        _text->setFont(bold);
        opacFollowTheme(_text, [this, error] { _text->setColor(error()); });
        row->addWidget(_text, 1);
        auto* chevron = new QLabel(this);
        opacSetThemedDirectionalPixmap(chevron, OpacGlyph::ChevronRight, error, 18);
        row->addWidget(chevron, 0, Qt::AlignVCenter);
    }
    QString text() const { return _text->text(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor error = opacSchemeOf(this).error;
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 9, 9);
        painter.fillPath(box, opacWithAlpha(error, 0.08));
        // The clip makes the straight bar on the edge follow the rounded corners.
        painter.setClipPath(box);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        painter.fillRect(QRectF(rtl ? width() - 3 : 0, 0, 3, height()), error);
    }

private:
    OpacElidedText* _text;
};

// The style is worked out once, from the theme of `context`; a button gets the other theme by
// being made again in buildFrame or renderBody.
QPushButton* outlinedButton(const QString& text, QWidget* context) {
    auto* button = new QPushButton(text, context);
    button->setStyleSheet(libraryOutlinedButtonStyle(context));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// _visibleMonth must be set before the load at the end, which builds its path from it. The load
// does not wait for the section to be shown.
LibraryCalendarSection::LibraryCalendarSection(OpacApi* api, QWidget* parent) : QFrame(parent), api(api) {
    setObjectName(QStringLiteral("library-calendar"));
    setProperty("opacCard", true);
    const QDate today = OpacPlatform::now().date();
    _visibleMonth = QDate(today.year(), today.month(), 1);
    // Rebuilt for the other theme once the toolkit has restyled every widget: rebuilding inside its
    // palette notice deletes widgets that it is still walking through.
    opacFollowTheme(this, [this] {
        // Before the first show there is nothing to rebuild. Comparing with _builtDark skips
        // notices that do not switch between light and dark.
        if (_built && opacIsDark(this) != _builtDark)
            buildFrame();
    });
    opacLaunch(_load(), QStringLiteral("Platform"));
}

// Fetches the visible month and draws the outcome. A QCoro task starts at once, so the controls
// and the busy bar are renewed before the first co_await gives control back.
QCoro::Task<> LibraryCalendarSection::_load() {
    // Each load takes a new number. If two quick clicks get 2 and 3, the reply to 2 finds 2 != 3
    // and is dropped, whether it succeeded or failed.
    const int request = ++_requests;
    _state = State::Loading;
    if (_built) {
        renderControls();
        renderBody();
    }
    // The section can be deleted during the wait. After a co_await, members are reached through
    // `self`, and only once it has been checked.
    QPointer<LibraryCalendarSection> self(this);
    // A copy, because _visibleMonth can move on during the wait; the path and the cut must be for
    // the same month.
    const QDate month = _visibleMonth;
    // Shared with the work done away from the window, which captures this pointer and the month by
    // value and touches no widget.
    auto reply = std::make_shared<Json>();
    bool failed = false;
    try {
        *reply = co_await api->get(libraryCalendarPath(month));
        // A reply of any length is read and cut to what the month shows away from the window.
        co_await opacRunAway([reply, month] {
            // Dated entries of another shape cannot be read: not a month without closures.
            for (std::string_view key : {"holidays", "closures"})
                opacReplyObjects(*reply, key);
            *reply = libraryCalendarBounded(std::move(*reply), month);
        });
    } catch (const std::exception&) {
        // An exception from the request and one from reading the reply end alike, in the error
        // body with its retry button.
        failed = true;
    }
    // An older month's late reply is dropped.
    if (!self || request != self->_requests)
        co_return;
    self->_state = failed ? State::Failed : State::Loaded;
    // A null reply counts as an empty calendar, which gives a month without closures and not an
    // error.
    self->_calendar = failed || reply->is_null() ? Json::object() : std::move(*reply);
    // With no frame yet, the stored state waits for buildFrame to draw it.
    if (self->_built)
        self->renderBody();
}

void LibraryCalendarSection::_moveMonth(int delta) {
    _visibleMonth = libraryCalendarMovedMonth(_visibleMonth, delta);
    opacLaunch(_load(), QStringLiteral("Platform"));
}

// An empty argument keeps that part of the visible month, so the month and year selects each
// change their own part.
void LibraryCalendarSection::_setMonth(std::optional<int> year, std::optional<int> month) {
    // A value that does not convert to a number arrives as 0, which makes the date invalid and
    // leaves the visible month as it is.
    const QDate moved(year.value_or(_visibleMonth.year()), month.value_or(_visibleMonth.month()), 1);
    if (moved.isValid())
        _visibleMonth = moved;
    // Always loads, also when the month stays.
    opacLaunch(_load(), QStringLiteral("Platform"));
}

void LibraryCalendarSection::_showToday() {
    // Read at each click, so the month is right even when the section has stayed open into a new
    // one.
    const QDate today = OpacPlatform::now().date();
    _setMonth(today.year(), today.month());
}

void LibraryCalendarSection::_retry() {
    opacLaunch(_load(), QStringLiteral("Platform"));
}

void LibraryCalendarSection::showEvent(QShowEvent* event) {
    if (!_built)
        buildFrame();
    QFrame::showEvent(event);
}

// Builds everything anew, also over an earlier frame. Texts, icons and styles take the language
// and theme of this moment, and the two render calls at the end draw whatever _state has been
// reached.
void LibraryCalendarSection::buildFrame() {
    _built = true;
    _builtDark = opacIsDark(this);
    // The old layout has to go first: Qt does not install a second one on a widget that still has
    // one.
    delete layout();
    // Direct children only, since each deletes its own descendants; a recursive list would name
    // widgets already gone.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    // The old body went with the other children. renderBody reads and deletes _body, so the stale
    // pointer must not reach it.
    _body = nullptr;
    const QString language = opacLanguageOf(this);
    auto tr = [language](const char* key) { return OpacStrings::get(language, QString::fromLatin1(key)); };
    const OpacColorScheme scheme = opacSchemeOf(this);

    _column = new QVBoxLayout(this);
    _column->setContentsMargins(20, 18, 20, 20);
    _column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setPixmap(opacGlyphPixmap(kCalendarGlyph, scheme.primary, 26, devicePixelRatioF()));
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = libraryTextLabel(tr("libraryCalendar"), this, 19, 800);
    title->setObjectName(QStringLiteral("library-calendar-title"));
    titles->addWidget(title);
    auto* readOnly = libraryTextLabel(tr("calendarReadOnly"), this);
    readOnly->setStyleSheet(
        QStringLiteral("color: %1;").arg(pagestyle::cssColor(pagestyle::mutedText(this))));
    titles->addWidget(readOnly);
    header->addLayout(titles, 1);
    _column->addLayout(header);
    _column->addSpacing(12);

    // Controls: usable while loading and after an error too.
    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    controls->addStretch(1);
    auto* previous = new QToolButton(this);
    previous->setObjectName(QStringLiteral("library-calendar-previous"));
    previous->setToolTip(tr("previousMonth"));
    previous->setAccessibleName(tr("previousMonth"));
    opacSetThemedDirectionalIcon(
        previous, OpacGlyph::ChevronLeft, [this] { return opacSchemeOf(this).onSurface; }, 22);
    previous->setAutoRaise(true);
    connect(previous, &QToolButton::clicked, this, [this] { _moveMonth(-1); });
    controls->addWidget(previous);
    const QColor menu = opacSelectMenuSurface(this);
    const int menuHeight = opacSelectMenuMaxHeight(this);
    _monthSelect = new OpacCompactSelect(menu, opacSelectMenuBorderRadius, menuHeight, 148, this);
    _monthSelect->setObjectName(QStringLiteral("library-calendar-month"));
    // The trigger alone is named: the boxes around it would each be read as "Month" again.
    _monthSelect->field()->trigger()->setAccessibleName(tr("calendarMonth"));
    connect(_monthSelect, &OpacCompactSelect::changed, this,
            [this](const QVariant& value) { _setMonth(std::nullopt, value.toInt()); });
    controls->addWidget(_monthSelect);
    _yearSelect = new OpacCompactSelect(menu, opacSelectMenuBorderRadius, menuHeight, 104, this);
    _yearSelect->setObjectName(QStringLiteral("library-calendar-year"));
    _yearSelect->field()->trigger()->setAccessibleName(tr("calendarYear"));
    connect(_yearSelect, &OpacCompactSelect::changed, this,
            [this](const QVariant& value) { _setMonth(value.toInt(), std::nullopt); });
    controls->addWidget(_yearSelect);
    auto* next = new QToolButton(this);
    next->setObjectName(QStringLiteral("library-calendar-next"));
    next->setToolTip(tr("nextMonth"));
    next->setAccessibleName(tr("nextMonth"));
    opacSetThemedDirectionalIcon(
        next, OpacGlyph::ChevronRight, [this] { return opacSchemeOf(this).onSurface; }, 22);
    next->setAutoRaise(true);
    connect(next, &QToolButton::clicked, this, [this] { _moveMonth(1); });
    controls->addWidget(next);
    auto* today = outlinedButton(tr("calendarToday"), this);
    today->setObjectName(QStringLiteral("library-calendar-today"));
    connect(today, &QPushButton::clicked, this, [this] { _showToday(); });
    controls->addWidget(today);
    controls->addStretch(1);
    _column->addLayout(controls);
    _column->addSpacing(8);
    renderControls();
    renderBody();
}

// Runs at each load too, since the year list moves with the visible year: 2026 offers 2021 to
// 2031. The visible year is in the middle, so the value set last is in the list.
void LibraryCalendarSection::renderControls() {
    const QLocale locale = libraryCalendarLocale(opacLanguageOf(this));
    QList<OpacSelectItem> months;
    for (int month = 1; month <= 12; ++month)
        months << OpacSelectItem{month, libraryCalendarMonthLabel(month, locale)};
    _monthSelect->setItems(months);
    _monthSelect->setValue(_visibleMonth.month());
    QList<OpacSelectItem> years;
    for (int year : libraryCalendarYears(_visibleMonth.year()))
        years << OpacSelectItem{year, QString::number(year)};
    _yearSelect->setItems(years);
    _yearSelect->setValue(_visibleMonth.year());
}

// Replaces the body by one that fits _state. The new one goes to the end of _column, so anything
// added below the body would end up above it after the next call.
void LibraryCalendarSection::renderBody() {
    // A month that loads keeps the height of the body it replaces: the page around it does not
    // shrink meanwhile, so its scroll position stays where the member had it.
    const int keptHeight = _state == State::Loading && _body ? _body->height() : 0;
    // Must follow the reading of the height above. Null is fine on a first call, and deleting a
    // month's body also ends the timer bound to its panel.
    delete _body;
    const QString language = opacLanguageOf(this);
    auto tr = [language](const char* key) { return OpacStrings::get(language, QString::fromLatin1(key)); };
    if (_state == State::Loading) {
        _body = new QWidget(this);
        _body->setObjectName(QStringLiteral("library-calendar-loading"));
        auto* layout = new QVBoxLayout(_body);
        layout->setContentsMargins(0, 24, 0, 24);
        _body->setMinimumHeight(keptHeight);
        auto* busy = new QProgressBar(_body);
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedWidth(160);
        layout->addWidget(busy, 0, Qt::AlignCenter);
    } else if (_state == State::Failed) {
        _body = new QWidget(this);
        _body->setObjectName(QStringLiteral("library-calendar-error"));
        auto* layout = new QVBoxLayout(_body);
        layout->setContentsMargins(0, 16, 0, 16);
        layout->setSpacing(8);
        auto* message = libraryTextLabel(tr("calendarLoadError"), _body);
        message->setAlignment(Qt::AlignCenter);
        layout->addWidget(message, 0, Qt::AlignHCenter);
        auto* retry = outlinedButton(tr("retryAction"), _body);
        retry->setObjectName(QStringLiteral("library-calendar-retry"));
        retry->setIcon(opacGlyphIcon(kRefreshGlyph, opacSchemeOf(this).primary, 18));
        connect(retry, &QPushButton::clicked, this, [this] { _retry(); });
        layout->addWidget(retry, 0, Qt::AlignHCenter);
    } else {
        // Built from the stored reply, so a rebuild for the other theme needs no new request.
        const LibraryCalendarMonth month = buildLibraryCalendarMonth(_calendar, _visibleMonth, language);
        auto* body = new CalendarBody(this);
        auto* gridPart = new QWidget(body);
        auto* gridColumn = new QVBoxLayout(gridPart);
        gridColumn->setContentsMargins(0, 0, 0, 0);
        gridColumn->setSpacing(0);
        auto* weekdays = new QWidget(gridPart);
        weekdays->setObjectName(QStringLiteral("library-calendar-weekdays"));
        weekdays->setFixedHeight(22);
        auto* weekdayRow = new QHBoxLayout(weekdays);
        weekdayRow->setContentsMargins(0, 0, 0, 0);
        // The gap and the equal stretch repeat MonthGrid's columns, so each name stands over its
        // own.
        weekdayRow->setSpacing(4);
        for (const QString& name : month.weekdayLabels) {
            auto* label = libraryTextLabel(name, weekdays, 0, 700);
            label->setWordWrap(false);
            label->setAlignment(Qt::AlignCenter);
            opacSetAccessibleRole(label, QAccessible::ColumnHeader);
            weekdayRow->addWidget(label, 1);
        }
        gridColumn->addWidget(weekdays);
        gridColumn->addSpacing(5);
        gridColumn->addWidget(new MonthGrid(month, gridPart));
        // Keeps the grid at the top when the panel beside it is taller.
        gridColumn->addStretch(1);

        auto* panel = new QFrame(body);
        panel->setObjectName(QStringLiteral("library-calendar-panel"));
        // Bound to the object name: a rule for QFrame alone would also frame the labels inside, as
        // QLabel is a QFrame.
        panel->setStyleSheet(
            QStringLiteral("QFrame#library-calendar-panel { border: 1px solid %1; border-radius: 12px; }")
                .arg(pagestyle::cssColor(opacSchemeOf(this).outlineVariant)));
        auto* panelColumn = new QVBoxLayout(panel);
        panelColumn->setContentsMargins(12, 12, 12, 12);
        panelColumn->setSpacing(0);
        panelColumn->addWidget(libraryTextLabel(tr("currentMonthClosures"), panel, 15, 800));
        panelColumn->addSpacing(10);
        if (month.hasClosures) {
            // Each panel with lines takes a new number, so a pending batch of an earlier one no
            // longer matches.
            addEntries(panel, month.entries, ++_entriesGeneration);
        } else {
            auto* none = libraryTextLabel(tr("noCalendarClosures"), panel);
            none->setObjectName(QStringLiteral("library-calendar-none"));
            panelColumn->addWidget(none);
        }
        body->setParts(gridPart, panel);
        _body = body;
    }
    _column->addWidget(_body);
    _body->show();
}

// The panel's lines a few at a time, each batch laid out once, the rest after the next frame: the
// month shows at once, and a month of many closures does not hold the window while its lines are
// made, styled and laid out. A new body drops the lines still to come for the old one.
void LibraryCalendarSection::addEntries(QWidget* panel, QStringList entries, int generation) {
    // A full list of 62 lines and its ellipsis makes 63: the first call adds 12, four timed calls
    // add 12 each and a fifth adds the last 3.
    constexpr int kEntriesAtOnce = 12;
    // The cast relies on renderBody having given the panel a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(panel->layout());
    {
        OpacLayoutBatch batch(column);
        for (int made = 0; made < kEntriesAtOnce && !entries.isEmpty(); ++made) {
            auto* line = new EntryLine(entries.takeFirst(), panel);
            column->addWidget(line);
            column->addSpacing(7);
            batch.show(line);
        }
    }
    if (entries.isEmpty())
        return;
    // With the panel as context, Qt drops the call if the panel is deleted first. The panel lives
    // inside this section, so `this` still exists when the call runs. The generation is passed on
    // unchanged because all batches belong to one month.
    QTimer::singleShot(kEntriesFrameMs, panel, [this, panel, entries, generation] {
        if (generation == _entriesGeneration)
            addEntries(panel, entries, generation);
    });
}

} // namespace opac
