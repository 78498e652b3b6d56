/*
 * Draws a row of saved searches as pill-shaped chips, under a field and button that save a new
 * one. The card holds no requests of its own: it emits saveRequested(), and its owner passes the
 * resulting state back through render(), which compares it with what was last shown and touches
 * little else. Chips are rebuilt from that state and call the handlers given to render() with
 * their own saved search. Within a chip, pointer and focus changes set two flags, and follow()
 * turns these into the delete button's opacity and its response to the mouse.
 */
#include "catalog/saved_search_card.h"

#include "core/opac_display.h"
#include "core/opac_strings.h"
#include "widgets/opac_clear_layout.h"
#include "widgets/opac_confirmation_dialog.h"
#include "widgets/opac_flow_layout.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_progress_circle.h"
#include "widgets/opac_text_field.h"
#include "widgets/opac_theme.h"

#include <QAccessible>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace opac {

namespace {

constexpr OpacGlyph kSearchGlyph = OpacGlyph(0xe8b6);
constexpr OpacGlyph kBookmarkAdd = OpacGlyph(0xe598);
constexpr int kLabelWidth = 240;

} // namespace

bool SavedSearchChip::alwaysRevealed() {
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    return true;
#else
    return false;
#endif
}

SavedSearchChip::SavedSearchChip(const QString& label, std::function<void()> onApply,
                                 std::function<void()> onDelete, const QString& deleteTooltip,
                                 QWidget* parent)
    : QFrame(parent), label(label), onApply(std::move(onApply)), onDelete(std::move(onDelete)),
      deleteTooltip(deleteTooltip) {
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(0);
    _apply = new QToolButton(this);
    _apply->setObjectName(QStringLiteral("saved-search-chip-apply"));
    _apply->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A long name is cut to a bounded width: the chip fits the narrowest window, and the row of
    // chips never widens the page.
    QFont chipFont = _apply->font();
    // Measured in the weight that the style sheet in applyTheme() draws with (600); a lighter font
    // would measure narrower and let the drawn text run past the bound.
    chipFont.setWeight(QFont::DemiBold);
    _apply->setText(
        opacOutsideButtonText(QFontMetrics(chipFont).elidedText(label, Qt::ElideRight, kLabelWidth)));
    // The full name, since the visible text may have been cut.
    _apply->setAccessibleName(label);
    _apply->setIconSize(QSize(17, 17));
    _apply->setAutoRaise(true);
    _apply->setCursor(Qt::PointingHandCursor);
    _apply->setFocusPolicy(Qt::StrongFocus);
    // Inside the constructor a bare onApply would name the parameter, which has already been moved
    // from, so the handlers go through this->.
    connect(_apply, &QToolButton::clicked, this, [this] {
        if (this->onApply)
            this->onApply();
    });
    _delete = new QToolButton(this);
    _delete->setObjectName(QStringLiteral("saved-search-chip-delete"));
    _delete->setFixedSize(32, 32);
    _delete->setIconSize(QSize(17, 17));
    _delete->setToolTip(deleteTooltip);
    _delete->setAccessibleName(deleteTooltip);
    _delete->setAutoRaise(true);
    _delete->setFocusPolicy(Qt::StrongFocus);
    connect(_delete, &QToolButton::clicked, this, [this] {
        if (this->onDelete)
            this->onDelete();
    });
    // The button is faded rather than hidden, so it keeps its place in the row, the chip doesn't
    // change width, and Tab can still reach it, which in turn reveals it.
    _fade = new QGraphicsOpacityEffect(_delete);
    _delete->setGraphicsEffect(_fade);
    _animation = new QPropertyAnimation(_fade, "opacity", this);
    _animation->setDuration(kFadeMs);
    row->addWidget(_apply);
    row->addWidget(_delete);
    row->addSpacing(4);
    // Focus moving between the two buttons stays inside the chip, so the flag doesn't change and
    // no fade starts.
    _focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        const bool inside = now && (now == this || isAncestorOf(now));
        if (inside != _focused) {
            _focused = inside;
            follow();
        }
    });
    // The first state is set directly, without a fade. No flag is set yet, so the opacity is 1
    // only where alwaysRevealed() holds.
    _fade->setOpacity(deleteRevealed() ? 1.0 : 0.0);
    _delete->setAttribute(Qt::WA_TransparentForMouseEvents, !deleteRevealed());
    opacFollowTheme(this, [this] { applyTheme(); });
}

// The label and its icon in the primary colour as it reads on the chip's own surface (the brand
// colour may be too dark on the dark theme's grey, or a shade too light on the light one's).
void SavedSearchChip::applyTheme() {
    const OpacColorScheme scheme = opacSchemeOf(this);
    const QColor text = opacReadableOn(scheme.primary, scheme.surfaceContainerHighest);
    // The key holds both colours used by the icons and style sheets below, so an unchanged pair
    // skips the restyling. The chip's background needs no place in it because paintEvent() reads
    // that colour on every paint.
    const QString look = text.name() + scheme.onSurface.name();
    if (look == _shownLook)
        return;
    _shownLook = look;
    _apply->setIcon(opacGlyphIcon(kSearchGlyph, text, 17));
    _apply->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 6px 8px; color: %1;"
                                         " font-weight: 600; background: transparent; }")
                              .arg(text.name()));
    _delete->setIcon(opacGlyphIcon(OpacGlyph::Close, scheme.onSurface, 17));
    // A radius of 16 is half the fixed 32 pixel size, which makes the hover mark a circle. HexArgb
    // is needed because the default colour name drops the alpha.
    _delete->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; border-radius: 16px;"
                                          " background: transparent; }"
                                          "QToolButton:hover { background: %1; }")
                               .arg(opacWithAlpha(scheme.onSurface, 0.08).name(QColor::HexArgb)));
}

SavedSearchChip::~SavedSearchChip() {
    // Destroying a widget can itself move the focus, and Qt drops connections to this object only
    // in the QObject destructor, which runs last. Without this line the handler could call
    // follow() on a half-destroyed chip.
    disconnect(_focusWatch);
}

qreal SavedSearchChip::deleteOpacity() const {
    return _fade->opacity();
}

void SavedSearchChip::enterEvent(QEnterEvent* event) {
    QFrame::enterEvent(event);
    _hovered = true;
    follow();
}

void SavedSearchChip::leaveEvent(QEvent* event) {
    QFrame::leaveEvent(event);
    // The button stays shown after the pointer leaves if the focus is still in the chip.
    _hovered = false;
    follow();
}

// Fades the delete button to the state the pointer and the focus ask for; hidden, it takes no
// pointer input.
void SavedSearchChip::follow() {
    const bool shown = deleteRevealed();
    // Switched at once, not at the end of the fade, so a button that is fading out no longer takes
    // clicks.
    _delete->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    const qreal target = shown ? 1.0 : 0.0;
    // Stopping must come before the comparison. If the pointer leaves just after a fade to 1
    // began, with the opacity still 0, the target already matches and the early return would let
    // the old fade run on to 1.
    _animation->stop();
    // qFuzzyCompare() is relative and doesn't work against 0, so both sides are shifted by 1.
    if (qFuzzyCompare(_fade->opacity() + 1, target + 1))
        return;
    // Starts from the current opacity, so a fade reversed at 0.4 goes on from 0.4 without a jump.
    _animation->setStartValue(_fade->opacity());
    _animation->setEndValue(target);
    _animation->start();
}

void SavedSearchChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(opacSchemeOf(this).surfaceContainerHighest);
    const qreal radius = height() / 2.0;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

SavedSearchCard::SavedSearchCard(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("catalog-saved-search-card"));
    setProperty("opacCard", true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    _title = new QLabel(this);
    _title->setTextFormat(Qt::PlainText);
    QFont bold = _title->font();
    bold.setWeight(QFont::Bold);
    bold.setPixelSize(16);
    _title->setFont(bold);
    layout->addWidget(_title);

    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    _name = new OpacTextField(QString(), this);
    _name->setObjectName(QStringLiteral("catalog-saved-search-name"));
    _name->setMaxLength(160);
    row->addWidget(_name, 1);
    _save = new QPushButton(this);
    _save->setObjectName(QStringLiteral("catalog-save-search"));
    _save->setCursor(Qt::PointingHandCursor);
    _save->setMinimumHeight(40);
    _spinner = new OpacButtonSpinner(_save, 16);
    row->addWidget(_save, 0, Qt::AlignVCenter);
    layout->addLayout(row);
    connect(_save, &QPushButton::clicked, this, &SavedSearchCard::saveRequested);
    // Return emits the same signal without consulting the button's enabled state, so the receiver
    // decides whether a save may start.
    connect(_name, &QLineEdit::returnPressed, this, &SavedSearchCard::saveRequested);

    _status = new QLabel(this);
    _status->setObjectName(QStringLiteral("catalog-saved-search-status"));
    _status->setTextFormat(Qt::PlainText);
    _status->setWordWrap(true);
    _status->hide();
    layout->addWidget(_status);

    _chips = new QWidget(this);
    _chips->setObjectName(QStringLiteral("catalog-saved-search-chips"));
    _flow = new OpacFlowLayout(_chips, 8, 8);
    _chips->hide();
    layout->addWidget(_chips);
}

QList<SavedSearchChip*> SavedSearchCard::chips() const {
    QList<SavedSearchChip*> chips;
    for (int i = 0; i < _flow->count(); ++i) {
        if (auto* chip = qobject_cast<SavedSearchChip*>(_flow->itemAt(i)->widget()))
            chips << chip;
    }
    return chips;
}

// May be called as often as the state changes. Style sheet, status text and chips are each
// replaced only when their own input differs from the last render.
void SavedSearchCard::render(const View& view, const std::function<void(const Json&)>& onApply,
                             const std::function<void(const Json&)>& onDelete) {
    const bool languageChanged = view.language != _language;
    _language = view.language;
    const auto text = [&](const char* key) {
        return OpacStrings::get(view.language, QString::fromLatin1(key));
    };
    _title->setText(text("savedSearches"));
    _name->setLabel(text("savedSearchName"));
    const OpacColorScheme scheme = opacSchemeOf(this);
    const QString look = scheme.primary.name() + (scheme.dark ? QStringLiteral("d") : QStringLiteral("l"));
    if (look != _shownLook) {
        _shownLook = look;
        _save->setStyleSheet(opacFilledButtonStyle(this));
    }
    if (!_spinner->isBusy())
        _save->setIcon(opacGlyphIcon(kBookmarkAdd, scheme.onPrimary, 18));
    _spinner->setBusy(view.saving, scheme.onPrimary);
    _save->setText(view.saving ? text("saving") : text("save"));
    // The name is read only here and the card doesn't listen for edits, so the button follows
    // typing only when render() is called again. A name of spaces counts as empty.
    _save->setEnabled(!view.saving && !_name->text().trimmed().isEmpty());

    _status->setVisible(view.message.has_value());
    // A repeated message isn't announced again unless a render without a message came between.
    if (view.message != _shownMessage) {
        _shownMessage = view.message;
        _status->setText(view.message.value_or(QString()));
        _status->setAccessibleName(_status->text());
        // A live region: assistive technology reads the new status out.
        if (view.message) {
            QAccessibleEvent changed(_status, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&changed);
        }
    }

    // A language change also rebuilds the chips, because their delete tooltip is translated.
    // Otherwise the existing chips stay, with their focus and fade, and keep the handlers from the
    // render that built them.
    if (languageChanged || view.searches != _shownSearches) {
        _shownSearches = view.searches;
        opacClearLayout(_flow);
        for (const Json& saved : view.searches) {
            const QString id = jsonText(saved, "id");
            // The lambdas hold copies of the handler and the saved search, as the chip outlives
            // this call and the references passed to it.
            auto* chip = new SavedSearchChip(
                jsonText(saved, "name"), [onApply, saved] { onApply(saved); },
                [onDelete, saved] { onDelete(saved); }, text("deleteSavedSearch"), _chips);
            chip->setObjectName(QStringLiteral("catalog-saved-search-chip-") + id);
            _flow->addWidget(chip);
        }
    }
    _chips->setVisible(!view.searches.isEmpty());
}

} // namespace opac
