/*
 * Builds a card for one service request and, inside it, a collapsible section with the library's
 * reply and the past statuses. The card reads the request's JSON in its constructor and does not
 * keep it, so a changed request needs a new card. Free text from the request goes through
 * opacOutsideText before display, and blank parts are dropped. The delete button only calls back
 * to the owner, which does the deleting and can block the button with setBusy. In the history
 * section the toggle's checked state is the one record of whether it is open.
 */
#include "services/member_service_request_card.h"

#include "core/opac_display.h"
#include "core/opac_strings.h"
#include "services/member_services.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace opac {

namespace {

// Plain format shows markup in a request's text as literal characters; QLabel would otherwise
// detect rich text by itself. Labels made without a key stay unnamed.
QLabel* plainLabel(const QString& text, QWidget* parent, const QString& key = {}) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!key.isEmpty())
        label->setObjectName(key);
    return label;
}

// A date from the backend with its time, in the page's pattern and zone.
QString dateTime(const QWidget* context, const Json& value) {
    return opacDisplayDate(jsonText(value), opacDisplayFormatOf(context), /*withTime=*/true);
}

// Colours of a status chip: the outcome's hue, muted for states the client does not know.
QColor chipColor(const QString& status, const OpacColorScheme& scheme) {
    // The status is matched exactly. A cancelled request has no colour of its own and falls
    // through to the muted one, the same as an unknown status.
    if (status == QLatin1String("resolved"))
        return scheme.dark ? QColor(0x86, 0xEF, 0xAC) : QColor(0x15, 0x80, 0x3D);
    if (status == QLatin1String("declined"))
        return scheme.error;
    if (status == QLatin1String("in_review"))
        return scheme.dark ? QColor(0xFC, 0xD3, 0x4D) : QColor(0xB4, 0x53, 0x09);
    if (status == QLatin1String("submitted"))
        return scheme.dark ? scheme.secondary : scheme.primary;
    return scheme.mutedText;
}

constexpr OpacGlyph kHistoryGlyph = OpacGlyph(0xe889);

} // namespace

MemberServiceRequestCard::MemberServiceRequestCard(const Json& request, std::function<void()> onDelete,
                                                   QWidget* parent)
    : QFrame(parent) {
    const QString id = jsonText(request, "id");
    setObjectName(QStringLiteral("member-service-request-") + id);
    setProperty("opacCard", true);
    const QString lang = opacLanguageOf(parent);
    const auto text = [&](const QString& key) { return OpacStrings::get(lang, key); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);

    auto* top = new QHBoxLayout();
    top->setSpacing(10);
    // The test for emptiness comes after opacOutsideText, so a title which that leaves empty also
    // gets the general "services" label.
    QString title = opacOutsideText(memberServiceRequestTitle(request));
    if (title.isEmpty())
        title = text(QStringLiteral("services"));
    QLabel* heading =
        plainLabel(opacBreakableText(title), this, QStringLiteral("member-service-request-title"));
    QFont font = heading->font();
    font.setPixelSize(16);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    top->addWidget(heading, 1);
    const QString status = jsonText(request, "status");
    auto* chip = new QLabel(text(memberServiceStatusKey(status)), this);
    chip->setObjectName(QStringLiteral("member-service-status"));
    chip->setTextFormat(Qt::PlainText);
    chip->setAlignment(Qt::AlignCenter);
    chip->setFixedHeight(24); // a pill: the style drops a corner radius above half the height
    // The style is passed as a function so that it can be worked out again when the theme changes.
    // It holds copies of the chip pointer and the status, because the request is only a reference
    // and may be gone by then.
    opacFollowThemeStyle(chip, [chip, status] {
        const OpacColorScheme scheme = opacSchemeOf(chip);
        const QColor color = chipColor(status, scheme);
        return QStringLiteral("QLabel { color: %1; background: %2; border-radius: 12px; padding: 0 10px;"
                              " font-weight: 600; }")
            .arg(color.name(), opacWithAlpha(color, 0.14).name(QColor::HexArgb));
    });
    top->addWidget(chip, 0, Qt::AlignTop);
    // Without a code there is nothing the member could type to confirm, so _delete stays null.
    // deleteButton() then returns null, and setBusy() has to check for it.
    if (!memberServiceConfirmationCode(request).isEmpty()) {
        _delete = new QToolButton(this);
        _delete->setObjectName(QStringLiteral("member-service-delete-") + id);
        _delete->setToolTip(text(QStringLiteral("deleteServiceRequest")));
        _delete->setAccessibleName(text(QStringLiteral("deleteServiceRequest")));
        _delete->setCursor(Qt::PointingHandCursor);
        _delete->setIconSize(QSize(20, 20));
        _delete->setFixedSize(36, 36);
        opacSetThemedIcon(
            _delete, OpacGlyph::DeleteOutline, [this] { return opacErrorColor(this); }, 20);
        opacFollowThemeStyle(_delete, [this] {
            const QColor error = opacErrorColor(this);
            return QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 18px; background: %2; }"
                                  "QToolButton:hover { background: %3; }"
                                  "QToolButton:disabled { border-color: %4; }")
                .arg(opacWithAlpha(error, 0.5).name(QColor::HexArgb),
                     opacWithAlpha(error, 0.06).name(QColor::HexArgb),
                     opacWithAlpha(error, 0.14).name(QColor::HexArgb),
                     opacWithAlpha(error, 0.2).name(QColor::HexArgb));
        });
        // The callback is copied into the connection and lives as long as it does. Calling an
        // empty std::function would throw, hence the test; the click then does nothing.
        connect(_delete, &QToolButton::clicked, this, [onDelete] {
            if (onDelete)
                onDelete();
        });
        top->addWidget(_delete, 0, Qt::AlignTop);
    }
    layout->addLayout(top);

    // A request without a library or a date shows what it has, without empty separators.
    QStringList infoParts;
    // The order here is the order on the line: type, library, date. With no library name it reads
    // "type · date", with a single separator.
    for (const QString& part : {text(memberServiceRequestTypeKey(request)),
                                opacOutsideText(jsonText(request, "libraryName")).trimmed(),
                                dateTime(parent, jsonMember(request, "createdAt"))}) {
        if (!part.isEmpty())
            infoParts << part;
    }
    const QString info = infoParts.join(QStringLiteral(" · "));
    QLabel* infoLine =
        plainLabel(opacBreakableText(info), this, QStringLiteral("member-service-request-info"));
    opacFollowThemeStyle(infoLine, [infoLine] {
        return QStringLiteral("color: %1;").arg(opacSchemeOf(infoLine).mutedText.name());
    });
    layout->addWidget(infoLine);
    const QString message = opacOutsideText(jsonText(jsonObject(request, "details"), "message")).trimmed();
    // The member's own message keeps to a few lines: a card stays a card with any length of text.
    if (!message.isEmpty()) {
        auto* shown = new OpacElidedText(message, 4, this);
        shown->setObjectName(QStringLiteral("member-service-request-message"));
        layout->addWidget(shown);
    }
    // The section is created only when the request carries a reply that is not blank or a history
    // that is not empty, so a fresh request gets no toggle.
    if (!jsonText(request, "reply").trimmed().isEmpty() || !jsonList(request, "history").empty())
        layout->addWidget(new MemberServiceHistorySection(request, this));
}

void MemberServiceRequestCard::setBusy(bool busy) {
    if (_delete)
        _delete->setEnabled(!busy);
}

MemberServiceHistorySection::MemberServiceHistorySection(const Json& request, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("member-service-history-") + jsonText(request, "id"));
    const QString lang = opacLanguageOf(parent);
    const auto text = [&](const QString& key) { return OpacStrings::get(lang, key); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(6);
    _toggle = new QToolButton(this);
    _toggle->setObjectName(QStringLiteral("member-service-history-toggle"));
    // A truncated history is labelled as the latest updates, so that the member does not take the
    // entries for the whole record.
    _toggle->setText(text(jsonFlag(request, "historyTruncated") ? QStringLiteral("latestServiceUpdates")
                                                                : QStringLiteral("statusHistory")));
    _toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _toggle->setCheckable(true);
    _toggle->setAutoRaise(true);
    opacFollowThemeStyle(_toggle, [this] {
        return QStringLiteral(
                   "QToolButton { border: none; background: transparent; color: %1; font-weight: 600;"
                   " padding: 4px 2px; }"
                   "QToolButton:hover { text-decoration: underline; }")
            .arg(opacPrimary(this).name());
    });
    _toggle->setCursor(Qt::PointingHandCursor);
    opacSetThemedIcon(
        _toggle, kHistoryGlyph, [this] { return opacPrimary(this); }, 18);
    layout->addWidget(_toggle, 0, Qt::AlignLeading);
    _entries = new QWidget(this);
    auto* entries = new QVBoxLayout(_entries);
    entries->setContentsMargins(26, 0, 0, 4);
    entries->setSpacing(8);
    // Adds one entry below the earlier ones: a bolder title and, when there is one, a muted
    // subtitle. It captures by reference and is used only inside this constructor; the style
    // function within it outlives the call and therefore copies its label pointer.
    const auto entry = [&](const QString& title, const QString& subtitle) {
        auto* box = new QWidget(_entries);
        box->setObjectName(QStringLiteral("member-service-history-entry"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        QLabel* heading = plainLabel(opacBreakableText(title), box);
        QFont font = heading->font();
        font.setWeight(QFont::DemiBold);
        heading->setFont(font);
        column->addWidget(heading);
        if (!subtitle.isEmpty()) {
            // Replies and notes are shown whole here; a run without spaces still breaks.
            QLabel* below = plainLabel(opacBreakableText(subtitle), box);
            opacFollowThemeStyle(below, [below] {
                return QStringLiteral("color: %1;").arg(opacSchemeOf(below).mutedText.name());
            });
            column->addWidget(below);
        }
        entries->addWidget(box);
    };
    const QString reply = opacOutsideText(jsonText(request, "reply")).trimmed();
    // The library's response goes in before the history, so it stands at the top of the opened
    // section.
    if (!reply.isEmpty())
        entry(text(QStringLiteral("libraryResponse")), reply);
    // Items keep the order of the request's list; nothing is sorted here. Date and note are joined
    // as "date · note", and when both are blank the entry shows its status alone.
    for (const Json& item : jsonList(request, "history")) {
        QStringList parts;
        const QString when = dateTime(parent, jsonMember(item, "createdAt"));
        const QString note = opacOutsideText(jsonText(item, "message")).trimmed();
        for (const QString& part : {when, note}) {
            if (!part.isEmpty())
                parts << part;
        }
        entry(text(memberServiceStatusKey(jsonText(item, "status"))), parts.join(QStringLiteral(" · ")));
    }
    // Hidden to match the toggle, which starts unchecked. The two must agree from the start, since
    // the connection below acts only on a change.
    _entries->hide();
    layout->addWidget(_entries);
    connect(_toggle, &QToolButton::toggled, this, [this](bool on) { _entries->setVisible(on); });
}

bool MemberServiceHistorySection::isExpanded() const {
    return _toggle->isChecked();
}

void MemberServiceHistorySection::setExpanded(bool expanded) {
    // Goes through the toggle, whose toggled signal then shows or hides the entries, so a click
    // and a call from code take the same path. Setting the present state again emits nothing.
    _toggle->setChecked(expanded);
}

} // namespace opac
