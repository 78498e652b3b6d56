/*
 * Builds one loan of the shelf as a card. The constructor settles once whether the loan is active,
 * stacks the parts in a column and creates just the controls that this state and the loan's action
 * flags permit; the pointers of the others stay null, which is how renderBusy knows to pass over
 * them. A click hands the card's own loan to the matching function in _actions, and an action
 * without a function does nothing. The page's busy key comes in through setBusyKey, and renderBusy
 * turns it into button texts and enabled states.
 */
#include "digital/digital_loan_card.h"

#include "catalog/book_components.h"
#include "core/opac_strings.h"
#include "digital/digital_shelf.h"
#include "digital/opac_digital_expiry.h"
#include "widgets/opac_confirmation_dialog.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_select_field.h"
#include "widgets/opac_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace opac {

namespace {

constexpr OpacGlyph kPlay = OpacGlyph(0xe037);
constexpr OpacGlyph kHeadphones = OpacGlyph(0xf01f);
constexpr OpacGlyph kDownload = OpacGlyph(0xf090);
constexpr OpacGlyph kClear = OpacGlyph(0xe14c);

// The plain text format makes markup in a title or list name appear as typed instead of being
// rendered. For a muted label the colour is set by a function handed to opacFollowTheme, which
// starts from the label's current palette and replaces just the text colour.
QLabel* plainLabel(const QString& text, QWidget* parent, bool muted = false) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (muted) {
        opacFollowTheme(label, [label] {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, pagestyle::mutedText(label));
            label->setPalette(palette);
        });
    }
    return label;
}

// The arguments fill the placeholders in order, so both lists must change together: text, border,
// hover or focus background, disabled text, disabled border. Passing them in one arg call
// substitutes them in a single pass, so no colour text is scanned again for placeholders.
QString outlinedButtonStyle(const QWidget* context) {
    const OpacColorScheme scheme = opacSchemeOf(context);
    return QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                          " border-radius: 18px; padding: 8px 16px; font-weight: 600; }"
                          "QPushButton:hover, QPushButton:focus { background: %3; }"
                          "QPushButton:disabled { color: %4; border-color: %5; }")
        .arg(pagestyle::cssColor(scheme.primary), pagestyle::cssColor(scheme.outline),
             pagestyle::cssColor(opacWithAlpha(scheme.primary, 0.08)),
             pagestyle::cssColor(opacWithAlpha(scheme.onSurface, 0.38)),
             pagestyle::cssColor(opacWithAlpha(scheme.onSurface, 0.12)));
}

// The clear button: the error colour (the disabled colour while disabled) on the error container at
// 45 % while hovered or focused.
QString clearButtonStyle(const QWidget* context) {
    const OpacColorScheme scheme = opacSchemeOf(context);
    return QStringLiteral("QPushButton { background: transparent; color: %1; border: none;"
                          " border-radius: 18px; padding: 8px 14px; font-weight: 600; }"
                          "QPushButton:hover, QPushButton:focus { background: %2; }"
                          "QPushButton:disabled { color: %3; background: transparent; }")
        .arg(pagestyle::cssColor(scheme.error),
             pagestyle::cssColor(opacWithAlpha(scheme.errorContainer, 0.45)),
             pagestyle::cssColor(opacWithAlpha(scheme.onSurface, 0.38)));
}

// Takes the style as a function rather than a finished string, so that it can be worked out again
// from the button's own colour scheme. The key becomes the object name, by which the button can be
// found; callers end it with the loan's id to keep it distinct between cards.
QPushButton* cardButton(const QString& key, const QString& label, QWidget* parent,
                        std::function<QString(const QWidget*)> style) {
    auto* button = new QPushButton(label, parent);
    button->setObjectName(key);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(38);
    opacFollowThemeStyle(button, [button, style = std::move(style)] { return style(button); });
    return button;
}

} // namespace

// The loan is moved into _loan first and the id, the active state and the audio flag are then read
// from there, so _loan must stay declared before them in the class. The active state is fixed
// against context.now: a card that outlives its loan's expiry keeps its active controls until the
// page builds a new one. The audio test ignores case, so a type of "AudioBook" counts as audio.
DigitalLoanCard::DigitalLoanCard(Json loan, const DigitalLoanCardContext& context,
                                 DigitalLoanCardActions actions, QWidget* parent)
    : QFrame(parent), _loan(std::move(loan)), _id(jsonText(_loan, "id")), _languageCode(context.languageCode),
      _active(isOpacDigitalLoanActive(_loan, context.now)),
      _audio(jsonText(_loan, "type").toLower().contains(QLatin1String("audio"))),
      _actions(std::move(actions)) {
    setObjectName(QStringLiteral("digital-loan-") + _id);
    setProperty("opacCard", true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    // Cover, title and "type · format".
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(new OpacCoverThumbnail(jsonMember(_loan, "coverUrl"), this), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* title = new OpacElidedText(opacOutsideText(jsonMember(_loan, "title")), 2, this);
    title->setObjectName(QStringLiteral("digital-loan-title-") + _id);
    QFont titleFont = title->font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    titles->addWidget(title);
    titles->addWidget(plainLabel(
        opacOutsideText(jsonText(_loan, "type") + QStringLiteral(" · ") + jsonText(_loan, "format")), this,
        true));
    // Keeps the title and the type line at the top when the cover is taller than both.
    titles->addStretch();
    top->addLayout(titles, 1);
    column->addLayout(top);

    if (_active) {
        const std::optional<QDateTime> expiry = parseOpacDigitalExpiry(jsonMember(_loan, "expiresAt"));
        // Converted to UTC, the ISO text ends in "Z" and so names one exact instant whatever zone
        // the loan's expiry was written in. The time of day is formatted apart from the date and
        // takes the display time zone explicitly.
        const QString instant = expiry->toUTC().toString(Qt::ISODate);
        auto* line =
            plainLabel(text("expires") + QStringLiteral(": ") +
                           opacDisplayDate(instant, context.displayFormat) + QLatin1Char(' ') +
                           opacDigitalExpiryTime(*expiry, _languageCode, context.displayFormat.timezone),
                       this, true);
        line->setObjectName(QStringLiteral("digital-loan-expiry-") + _id);
        column->addWidget(line);
    }

    // An empty key means that the loan has no history status to show, and the whole row is left
    // out. Otherwise the same key selects the badge and its translated word, so it has to exist in
    // the string tables as well.
    if (const QString key = opacDigitalLoanHistoryStatusKey(_loan); !key.isEmpty()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        // The tables hold this word in English only.
        row->addWidget(plainLabel(
            OpacStrings::get(_languageCode, QStringLiteral("status")) + QLatin1Char(':'), this, true));
        auto* badge = new CatalogStatusBadge(key, text(key.toLatin1().constData()), this);
        badge->setObjectName(QStringLiteral("digital-loan-status-") + _id);
        row->addWidget(badge);
        row->addStretch();
        column->addLayout(row);
    }

    // The progress is a percentage. The bar counts in tenths of a percent for finer steps, while
    // the accessible name gives whole percents: 42.37 sets the bar to 424 of 1000 and reads as
    // 42%. As the bar draws no text, that name is where the number can be read.
    const double progress = digitalLoanProgress(_loan);
    auto* bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("digital-loan-progress-") + _id);
    bar->setRange(0, 1000);
    bar->setValue(int(std::lround(progress * 10)));
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    bar->setAccessibleName(text("readingProgress") + QLatin1Char(' ') +
                           QString::number(std::lround(progress)) + QLatin1Char('%'));
    opacFollowThemeStyle(bar, [bar] {
        const OpacColorScheme scheme = opacSchemeOf(bar);
        return QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                              "QProgressBar::chunk { background: %2; border-radius: 3px; }")
            .arg(pagestyle::cssColor(scheme.surfaceContainerHighest), pagestyle::cssColor(scheme.primary));
    });
    column->addWidget(bar);

    const Json& actionFlags = jsonObject(_loan, "actions");
    // Without any reading list the select would offer nothing but its placeholder, so neither the
    // label nor the field is made.
    if (_active && context.readingLists.is_array() && !context.readingLists.empty()) {
        column->addWidget(plainLabel(text("addToReadingList"), this));
        _readingList = new OpacSelectField(this);
        // The first item has an empty id and stands for "nothing chosen"; renderBusy later returns
        // the field to it.
        QList<OpacSelectItem> items{{QString(), text("selectReadingList")}};
        for (const Json& list : context.readingLists)
            items.push_back({jsonText(list, "id"), opacOutsideText(jsonText(list, "name"))});
        _readingList->setItems(items);
        _readingList->setValue(QString());
        _readingList->setExpanded(true);
        _readingList->setDecoration({QString(), QString(), true, std::nullopt});
        // Named by the label above it; the placeholder choice is only its value.
        _readingList->trigger()->setAccessibleName(text("addToReadingList"));
        _readingList->setMenuColor(opacSelectMenuSurface(this));
        _readingList->setMenuBorderRadius(opacSelectMenuBorderRadius);
        _readingList->setMenuMaxHeight(opacSelectMenuMaxHeight(this));
        // Connected after the first value is set, so filling the field cannot start an action. An
        // empty id is the placeholder and is ignored here, which also covers the resets in
        // renderBusy.
        connect(_readingList, &OpacSelectField::changed, this, [this](const QVariant& value) {
            const QString id = value.toString();
            if (!id.isEmpty() && _actions.addToReadingList)
                _actions.addToReadingList(_loan, id);
        });
        column->addWidget(_readingList);
    }

    if (_active && jsonFlag(actionFlags, "canRead")) {
        // The text first: the icon is then made as one beside a text.
        _read = cardButton(QStringLiteral("digital-loan-read-") + _id, text(_audio ? "listenNow" : "readNow"),
                           this, opacFilledButtonStyle);
        // The colour function reads _read when it is called, not when it is made, so the member
        // has to be assigned before this line. The download and clear buttons depend on the same
        // order.
        opacSetThemedIcon(
            _read, _audio ? kHeadphones : kPlay, [this] { return opacSchemeOf(_read).onPrimary; }, 18);
        // The handler receives a reference to the card's loan. An action that is still running
        // after the page has replaced its cards needs its own copy.
        connect(_read, &QPushButton::clicked, this, [this] {
            if (_actions.read)
                _actions.read(_loan);
        });
        column->addWidget(_read);
    }

    const bool canDownload = jsonFlag(actionFlags, "canDownload");
    const bool canReturn = jsonFlag(actionFlags, "canReturn");
    // The row is made when at least one of the two buttons goes into it, so a loan with neither
    // leaves no empty gap in the column.
    if (_active && (canDownload || canReturn)) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        if (canDownload) {
            _download = cardButton(QStringLiteral("digital-loan-download-") + _id, text("download"), this,
                                   outlinedButtonStyle);
            opacSetThemedIcon(
                _download, kDownload, [this] { return opacSchemeOf(_download).primary; }, 18);
            connect(_download, &QPushButton::clicked, this, [this] {
                if (_actions.download)
                    _actions.download(_loan);
            });
            row->addWidget(_download);
        }
        if (canReturn) {
            _return = cardButton(QStringLiteral("digital-loan-return-") + _id, text("returnEarly"), this,
                                 opacTextButtonStyle);
            connect(_return, &QPushButton::clicked, this, [this] {
                if (_actions.returnEarly)
                    _actions.returnEarly(_loan);
            });
            row->addWidget(_return);
        }
        row->addStretch();
        column->addLayout(row);
    }

    const QString status = jsonText(_loan, "status");
    // Both conditions count. A loan that is no longer active but whose status is neither of these
    // two words gets no clear button, and the comparison is exact, including case.
    if (!_active && (status == QLatin1String("returned") || status == QLatin1String("expired"))) {
        _clear = cardButton(QStringLiteral("digital-loan-clear-") + _id, text("clearFromShelf"), this,
                            clearButtonStyle);
        // Disabled, the icon is drawn greyed by the style.
        opacSetThemedIcon(
            _clear, kClear, [this] { return opacSchemeOf(_clear).error; }, 18);
        connect(_clear, &QPushButton::clicked, this, [this] {
            if (_actions.clear)
                _actions.clear(_loan);
        });
        // The row with its stretch keeps the button at its natural width; added straight to the
        // column, like the read button, it would fill the card.
        auto* row = new QHBoxLayout;
        row->addWidget(_clear);
        row->addStretch();
        column->addLayout(row);
    }
    // Takes up spare height, so the content stays at the top when the layout makes the card taller
    // than it needs.
    column->addStretch();
    // Has to come after all the controls are made. It also gives the reading-list field its object
    // name, which is set nowhere else.
    renderBusy();
}

QString DigitalLoanCard::text(const char* key) const {
    return OpacStrings::get(_languageCode, QString::fromLatin1(key));
}

// The early return matters for more than speed: renderBusy puts the reading-list field back to its
// placeholder, so repeating an unchanged key must not reach it.
void DigitalLoanCard::setBusyKey(const QString& key) {
    if (key == _busyKey)
        return;
    _busyKey = key;
    renderBusy();
}

// Any key disables this card's controls, even one that belongs to another loan; the text changes
// just for this loan's own key. With id "7", the key "7-stream" makes the read button say that it
// is working, "dismiss-7" does so for the clear button, and "8-stream" merely disables both. The
// page must build its keys in exactly these forms, with the id first in one and last in the other.
void DigitalLoanCard::renderBusy() {
    const bool idle = _busyKey.isEmpty();
    if (_read) {
        const bool working = _busyKey == _id + QStringLiteral("-stream");
        _read->setText(text(working ? "working" : _audio ? "listenNow" : "readNow"));
        _read->setEnabled(idle);
    }
    // Download and return keep their text while they run and are just disabled.
    if (_download)
        _download->setEnabled(idle);
    if (_return)
        _return->setEnabled(idle);
    if (_clear) {
        _clear->setText(text(_busyKey == QStringLiteral("dismiss-") + _id ? "working" : "clearFromShelf"));
        _clear->setEnabled(idle);
    }
    if (_readingList) {
        // The field's key carries the busy key, so it goes back to its first item whenever the busy
        // key changes.
        _readingList->setObjectName(QStringLiteral("loan-shelf-") + _id + QLatin1Char('-') + _busyKey);
        // Passes through an invalid value on the way to the placeholder's empty id. Both read as
        // an empty string, so the handler connected in the constructor ignores either one.
        _readingList->setValue(QVariant());
        _readingList->setValue(QString());
        _readingList->setEnabled(idle);
    }
}

} // namespace opac
