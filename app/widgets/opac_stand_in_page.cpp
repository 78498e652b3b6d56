/*
 * Lays out a page as a title row with an optional back button, followed by action buttons added
 * one by one. Texts are held as keys: the title's in a field, each action button's in a dynamic
 * property. `retranslate()` looks them up again in the page's language, at construction and on
 * every show.
 */
#include "widgets/opac_stand_in_page.h"

#include "core/opac_strings.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_navigation_style.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace opac {

OpacStandInPage::OpacStandInPage(const QString& objectKey, const QString& titleKey,
                                 std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), _titleKey(titleKey), _layout(new QVBoxLayout(this)) {
    setObjectName(objectKey);
    _layout->setContentsMargins(24, 20, 24, 20);
    _layout->setSpacing(12);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    if (onBack) {
        row->addWidget(pagestyle::backButton(this, objectKey + QStringLiteral("-back"), onBack));
    }
    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("stand-in-title"));
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setPixelSize(22);
    font.setWeight(QFont::ExtraBold);
    title->setFont(font);
    row->addWidget(title, 1);
    _layout->addLayout(row);
    // This stretch must stay the last item of the layout: it pushes the content up, and
    // `addAction()` inserts relative to it.
    _layout->addStretch(1);
    retranslate();
}

void OpacStandInPage::addAction(const QString& objectKey, const QString& textKey,
                                std::function<void()> action) {
    auto* button = new QPushButton(this);
    button->setObjectName(objectKey);
    button->setProperty("opacTextKey", textKey);
    button->setText(OpacStrings::get(opacLanguageOf(this), textKey));
    // `action` is called without a test for emptiness, unlike `onBack`, so it must hold a
    // callable.
    connect(button, &QPushButton::clicked, this, [action] { action(); });
    auto* row = new QHBoxLayout;
    row->addWidget(button);
    row->addStretch(1);
    // Inserts just before the closing stretch: with only the title row and stretch, count is 2 and
    // the first button's row gets index 1, the next one index 2.
    _layout->insertLayout(_layout->count() - 1, row);
}

void OpacStandInPage::showEvent(QShowEvent* event) {
    // The language is known only once the page stands in the shell.
    retranslate();
    QWidget::showEvent(event);
}

void OpacStandInPage::retranslate() {
    const QString language = opacLanguageOf(this);
    if (auto* title = findChild<QLabel*>(QStringLiteral("stand-in-title")))
        title->setText(OpacStrings::get(language, _titleKey));
    for (auto* button : findChildren<QPushButton*>()) {
        const QString key = button->property("opacTextKey").toString();
        // Buttons without a text key keep the text they have.
        if (!key.isEmpty())
            button->setText(OpacStrings::get(language, key));
    }
}

} // namespace opac
