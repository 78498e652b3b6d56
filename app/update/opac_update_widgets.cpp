/*
 * Builds what the update screens show: release notes, progress, a detail row and a confirmation.
 * The widgets know no service and start no update; they draw the release or the progress value
 * handed to them. OpacReleaseNotesList puts its labels into a CappedScrollArea and is used again
 * by the notes dialog, while OpacUpdateProgress turns one optional number into both a bar position
 * and a line of text. Texts follow the language of a context widget at the moment they are read,
 * so that language has to be set first.
 */
#include "update/opac_update_widgets.h"

#include "core/opac_strings.h"
#include "widgets/opac_confirmation_dialog.h"
#include "widgets/opac_modal_barrier.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_theme.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace opac {

namespace {

QString text(const QWidget* context, const char* key) {
    return OpacStrings::get(opacLanguageOf(context), QString::fromLatin1(key));
}

QLabel* selectableLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Plain text, so markup in release notes is shown as written and not interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// A scroll area no higher than its content and at most `maxHeight`.
class CappedScrollArea : public QScrollArea {
public:
    CappedScrollArea(int maxHeight, QWidget* parent) : QScrollArea(parent), _maxHeight(maxHeight) {}
    // Wrapped text has a height that depends on the width, so heightForWidth() is asked first; if
    // it gives nothing positive, the ordinary size hint takes over. With a cap of 320 and no
    // frame, content of 200 gives 200 and content of 900 gives 320.
    QSize sizeHint() const override {
        const int content = widget() ? widget()->heightForWidth(viewport()->width()) : 0;
        const int height = content > 0 ? content : (widget() ? widget()->sizeHint().height() : 0);
        return {QScrollArea::sizeHint().width(), std::min(_maxHeight, height + 2 * frameWidth())};
    }
    // Asks for the full capped height, so a layout does not squeeze short notes into a scrolling
    // strip.
    QSize minimumSizeHint() const override { return {0, std::min(_maxHeight, sizeHint().height())}; }
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        // A new width can rewrap the text and change the hint; this makes the layout ask for it
        // again.
        updateGeometry();
    }

private:
    int _maxHeight;
};

} // namespace

// The result has at least one entry: without pending releases the latest one stands in, with an
// empty version if none is known.
QList<OpacReleaseNote> OpacReleaseNotesList::notesOf(const OpacRelease& release) {
    if (!release.pendingReleases.isEmpty())
        return release.pendingReleases;
    return {OpacReleaseNote{release.latestVersion.value_or(QString()), release.releaseNotes}};
}

OpacReleaseNotesList::OpacReleaseNotesList(const OpacRelease& release, int maxHeight, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("opac-release-notes"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new CappedScrollArea(maxHeight, this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(10);
    const QList<OpacReleaseNote> notes = notesOf(release);
    for (qsizetype i = 0; i < notes.size(); ++i) {
        // Dividers stand only between notes: three notes get two.
        if (i > 0) {
            auto* divider = new QFrame(content);
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Plain);
            column->addWidget(divider);
        }
        QLabel* version = selectableLabel(notes[i].version, content);
        version->setObjectName(QStringLiteral("opac-release-note-version"));
        QFont font = version->font();
        font.setWeight(QFont::Bold);
        font.setPointSizeF(font.pointSizeF() * 1.1);
        version->setFont(font);
        column->addWidget(version);
        // Notes of blanks only count as missing. The trimmed copy serves the test alone; real
        // notes keep their own spacing.
        const QString body = notes[i].releaseNotes.trimmed().isEmpty()
                                 ? text(parent, "releaseNotesUnavailable")
                                 : notes[i].releaseNotes;
        QLabel* notesLabel = selectableLabel(body, content);
        notesLabel->setObjectName(QStringLiteral("opac-release-note-text"));
        column->addWidget(notesLabel);
    }
    column->addStretch(1);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
}

OpacUpdateProgress::OpacUpdateProgress(std::optional<double> progress, QWidget* parent)
    : QWidget(parent), _bar(new QProgressBar(this)), _label(new QLabel(this)) {
    setObjectName(QStringLiteral("opac-update-progress"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    _bar->setTextVisible(false);
    _bar->setFixedHeight(6);
    _label->setTextFormat(Qt::PlainText);
    QFont small = _label->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    _label->setFont(small);
    column->addWidget(_bar);
    column->addWidget(_label);
    setProgress(progress);
}

// The percentage is rounded down, so 0.426 gives 42 and 0.999 gives 99; only a full 1.0 reaches
// 100 and switches to the verifying text.
QString OpacUpdateProgress::textFor(const QString& languageCode, std::optional<double> progress) {
    if (!progress)
        return OpacStrings::get(languageCode, QStringLiteral("preparingUpdate"));
    const int percent = int(std::floor(std::clamp(*progress, 0.0, 1.0) * 100));
    if (percent == 100)
        return OpacStrings::get(languageCode, QStringLiteral("verifyingUpdate"));
    return OpacStrings::get(languageCode, QStringLiteral("downloadingUpdate")) + QLatin1Char(' ') +
           QString::number(percent) + QLatin1Char('%');
}

void OpacUpdateProgress::setProgress(std::optional<double> progress) {
    if (progress)
        progress = std::clamp(*progress, 0.0, 1.0);
    _progress = progress;
    if (progress) {
        // Set each time, because the indeterminate state below leaves the range at 0 to 0. The bar
        // counts in thousandths, finer than the text: 0.5 becomes 500.
        _bar->setRange(0, 1000);
        _bar->setValue(int(*progress * 1000));
    } else {
        _bar->setRange(0, 0); // indeterminate
    }
    _label->setText(textFor(opacLanguageOf(parentWidget() ? parentWidget() : this), progress));
}

QString OpacUpdateProgress::text() const {
    return _label->text();
}

UpdateDetailRow::UpdateDetailRow(const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    auto* name = new QLabel(label, this);
    name->setTextFormat(Qt::PlainText);
    auto* shown = new QLabel(value, this);
    shown->setObjectName(QStringLiteral("opac-update-detail-value"));
    shown->setTextFormat(Qt::PlainText);
    // AlignTrailing means the left side in a right-to-left layout, so the value stays at the row's
    // end.
    shown->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    QFont bold = shown->font();
    bold.setWeight(QFont::Bold);
    shown->setFont(bold);
    row->addWidget(name);
    row->addStretch(1);
    row->addWidget(shown);
}

// Reads the four texts before the wait and does not touch context after it. The caller has to test
// whether its own widget still exists, as the banner's _install() does.
QCoro::Task<bool> confirmOpacUpdate(QWidget* context) {
    const QString title = text(context, "installUpdateTitle");
    const QString message = text(context, "installUpdateConfirmation");
    const QString confirm = text(context, "updateNow");
    const QString cancel = text(context, "cancel");
    const bool confirmed = co_await showOpacConfirmationDialog(context, title, message, confirm, cancel,
                                                               OpacGlyph::SystemUpdate);
    co_return confirmed;
}

// Returns without waiting for the dialog, which deletes itself on closing. The release is read
// only while the widgets are built, so it need not outlive the call.
void showOpacReleaseNotesDialog(QWidget* context, const OpacRelease& release) {
    QWidget* window = context->window();
    auto* dialog = new QDialog(window);
    dialog->setObjectName(QStringLiteral("opac-release-notes-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(text(context, "whatsNew"));
    dialog->setLayoutDirection(context->layoutDirection());
    // Has to precede the notes list, which takes the language for its fallback text from its
    // parent, this dialog.
    opacSetLanguageOn(dialog, opacLanguageOf(context));
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(14);
    auto* title = new QLabel(text(context, "whatsNew"), dialog);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setWeight(QFont::Bold);
    title->setFont(font);
    column->addWidget(title);
    auto* notes = new OpacReleaseNotesList(release, 320, dialog);
    // The fixed width settles how the notes wrap and so how high they are; beyond 320 they scroll.
    notes->setFixedWidth(520);
    column->addWidget(notes);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(text(context, "close"), dialog);
    close->setObjectName(QStringLiteral("opac-release-notes-close"));
    close->setFlat(true);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(close);
    column->addLayout(buttons);
    new OpacModalBarrier(window, dialog);
    dialog->open();
}

} // namespace opac
