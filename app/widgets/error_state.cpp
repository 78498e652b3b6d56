#include "widgets/error_state.h"

#include "core/opac_strings.h"
#include "widgets/opac_page_context.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace opac {

ErrorState::ErrorState(const QString& languageCode, const QString& messageKey, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    // The column starts at the top (a stretch below it, not a layout alignment, which would hold
    // the column to its size hint); the message takes the whole width, centred, so it wraps only
    // when that runs out and its height follows its width.
    _message = new QLabel(OpacStrings::get(languageCode, messageKey), this);
    _message->setObjectName(QStringLiteral("opac-error-state-message"));
    _message->setTextFormat(Qt::PlainText);
    _message->setWordWrap(true);
    _message->setAlignment(Qt::AlignCenter);
    _retry = new QPushButton(OpacStrings::get(languageCode, QStringLiteral("retry")), this);
    _retry->setObjectName(QStringLiteral("opac-error-state-retry"));
    _retry->setFlat(true);
    _retry->setCursor(Qt::PointingHandCursor);
    layout->addWidget(_message);
    layout->addWidget(_retry, 0, Qt::AlignHCenter);
    layout->addStretch();
    connect(_retry, &QPushButton::clicked, this, &ErrorState::retryRequested);
    // A page that outlives a switch of the language keeps its error state: the texts follow.
    opacFollowLanguage(this, [this, messageKey] {
        const QString language = opacLanguageOf(this);
        _message->setText(OpacStrings::get(language, messageKey));
        _retry->setText(OpacStrings::get(language, QStringLiteral("retry")));
    });
}

ErrorState* opacLoadErrorState(QWidget* page, QWidget* parent, const QString& objectName,
                               std::function<void()> retry, const QString& messageKey) {
    auto* state = new ErrorState(opacLanguageOf(page), messageKey, parent);
    state->setObjectName(objectName);
    QObject::connect(state, &ErrorState::retryRequested, page, std::move(retry));
    return state;
}

} // namespace opac
