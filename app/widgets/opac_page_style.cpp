#include "widgets/opac_page_style.h"

#include "core/opac_display.h"
#include "core/opac_strings.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_motion.h"
#include "widgets/opac_navigation_style.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace opac::pagestyle {

bool isWebUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString plainToolTip(const QString& text) {
    constexpr qsizetype kMaxToolTipLength = 1000;
    // A run without a space may break anywhere: a tooltip wraps at the screen's width, not past it.
    const QString shown = opacBreakableText(opacBoundedText(text, kMaxToolTipLength));
    // Escaped and wrapped in a paragraph, so it is always read as rich text that holds plain text.
    return Qt::convertFromPlainText(shown, Qt::WhiteSpaceNormal);
}

QString cssColor(QColor color) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

QColor mutedText(const QWidget* widget) {
    // The theme's text colour, not the widget's palette: a label given this colour in its own
    // palette would otherwise keep it after a switch of the theme.
    QColor c = opacSchemeOf(widget).onSurface;
    c.setAlphaF(0.62);
    return c;
}

} // namespace opac::pagestyle

namespace opac::pagestyle {

namespace {
constexpr const char* kToolkitTooltip = "opacToolkitTooltip";

void applyBackIcon(QToolButton* button) {
    button->setIcon(
        QIcon(opacDirectionalGlyphPixmap(OpacGlyph::ArrowBack, button->palette().color(QPalette::WindowText),
                                         20, button->devicePixelRatioF(), button->layoutDirection())));
}

class BackIconFollower : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Events reach the filter while the button is destroyed too (its focus goes as a plain QWidget).
        const QEvent::Type type = event->type();
        if (type != QEvent::LayoutDirectionChange && type != QEvent::PaletteChange && type != QEvent::Show)
            return false;
        auto* button = qobject_cast<QToolButton*>(watched);
        if (!button)
            return false;
        if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::PaletteChange)
            applyBackIcon(button);
        // The toolkit's own back text, in the language of the page the button stands in (known only
        // once it is shown there).
        if (event->type() == QEvent::Show && button->property(kToolkitTooltip).toBool())
            button->setToolTip(OpacStrings::get(opacLanguageOf(button), QStringLiteral("backButtonTooltip")));
        return false;
    }
};
} // namespace

void setupBackButton(QToolButton* button) {
    opacApplyNavigationIconButtonStyle(button);
    applyBackIcon(button);
    button->installEventFilter(new BackIconFollower(button));
}

QToolButton* backButton(QWidget* parent, const QString& key, const QString& tooltip,
                        std::function<void()> onBack) {
    auto* back = new QToolButton(parent);
    back->setObjectName(key);
    back->setToolTip(tooltip);
    setupBackButton(back);
    QObject::connect(back, &QToolButton::clicked, back, [onBack = std::move(onBack)] {
        if (onBack)
            onBack();
    });
    return back;
}

QToolButton* backButton(QWidget* parent, const QString& key, std::function<void()> onBack) {
    QToolButton* back = backButton(parent, key, QString(), std::move(onBack));
    back->setProperty(kToolkitTooltip, true);
    // And in the new language after a switch (the tooltip is also the button's accessible name).
    opacFollowLanguage(back, [back] {
        back->setToolTip(OpacStrings::get(opacLanguageOf(back), QStringLiteral("backButtonTooltip")));
    });
    return back;
}

namespace {
template <typename Widget> void applyLayoutStart(Widget* widget) {
    const Qt::Alignment vertical = widget->alignment() & Qt::AlignVertical_Mask;
    const Qt::Alignment start = widget->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    widget->setAlignment(vertical | start | Qt::AlignAbsolute);
}

// A plain-text QLabel aligns by the direction of its own text, not by the layout's; a QLineEdit by
// that of its text too, and while empty by the keyboard's (its caret stood at the left of an empty
// right-to-left field). Q_OBJECT so that findChild tells it from any other QObject child.
class LayoutStartAlignment : public QObject {
    Q_OBJECT

public:
    explicit LayoutStartAlignment(QWidget* widget) : QObject(widget), _widget(widget) {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _widget && event->type() == QEvent::LayoutDirectionChange) {
            if (auto* label = qobject_cast<QLabel*>(_widget))
                applyLayoutStart(label);
            else if (auto* field = qobject_cast<QLineEdit*>(_widget))
                applyLayoutStart(field);
        }
        return false;
    }

private:
    QWidget* _widget;
};

void alignFieldToLayoutStart(QLineEdit* field) {
    if (!field->findChild<LayoutStartAlignment*>(QString(), Qt::FindDirectChildrenOnly))
        new LayoutStartAlignment(field);
    applyLayoutStart(field);
}
} // namespace

QToolButton* iconButton(QWidget* parent, const QString& key, OpacGlyph glyph, const QString& tip,
                        int iconSize, std::function<QColor()> color) {
    auto* button = new QToolButton(parent);
    button->setObjectName(key);
    if (!color)
        color = [button] { return opacSchemeOf(button).onSurface; };
    opacSetThemedIcon(button, glyph, std::move(color), iconSize);
    button->setIconSize(QSize(iconSize, iconSize));
    button->setAutoRaise(true);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void alignToLayoutStart(QLabel* label) {
    if (!label->findChild<LayoutStartAlignment*>(QString(), Qt::FindDirectChildrenOnly))
        new LayoutStartAlignment(label);
    applyLayoutStart(label);
}

namespace {
// Watches the whole application for labels being polished.
class LeadingLabels : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish && watched->isWidgetType()) {
            if (auto* label = qobject_cast<QLabel*>(watched)) {
                const Qt::Alignment horizontal = label->alignment() & Qt::AlignHorizontal_Mask;
                if (horizontal == Qt::AlignLeading)
                    alignToLayoutStart(label);
            } else if (auto* field = qobject_cast<QLineEdit*>(watched)) {
                const Qt::Alignment horizontal = field->alignment() & Qt::AlignHorizontal_Mask;
                if (horizontal == Qt::AlignLeading)
                    alignFieldToLayoutStart(field);
            }
        }
        return false;
    }
};
} // namespace

void alignLeadingLabelsToLayoutStart() {
    static QPointer<LeadingLabels> filter;
    if (filter || !QCoreApplication::instance())
        return;
    filter = new LeadingLabels(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

namespace {
// Marks the scrolling area of a page, and the place a page made afresh waits to be scrolled to.
constexpr char kPageScroll[] = "opacPageScroll";
constexpr char kPendingPlace[] = "opacPendingScrollPlace";

QScrollArea* shownPageScroll(const QWidget* page) {
    for (auto* area : page->findChildren<QScrollArea*>()) {
        if (area->property(kPageScroll).toBool() && area->isVisibleTo(page))
            return area;
    }
    return nullptr;
}
} // namespace

void followScrollPlace(QScrollBar* bar, int place) {
    if (!bar || place <= 0)
        return;
    bar->setValue(qMin(place, bar->maximum()));
    if (bar->maximum() >= place)
        return;
    auto waiting = std::make_shared<QMetaObject::Connection>();
    *waiting = QObject::connect(bar, &QScrollBar::rangeChanged, bar, [bar, place, waiting](int, int max) {
        bar->setValue(qMin(place, max));
        if (max >= place)
            QObject::disconnect(*waiting);
    });
    QObject::connect(
        bar, &QScrollBar::actionTriggered, bar, [waiting] { QObject::disconnect(*waiting); },
        Qt::SingleShotConnection);
}

void keepScrollPlace(const QWidget* old, QWidget* page) {
    const QScrollArea* before = old && page ? shownPageScroll(old) : nullptr;
    const int place = before ? before->verticalScrollBar()->value() : 0;
    if (place <= 0)
        return;
    if (QScrollArea* area = shownPageScroll(page))
        followScrollPlace(area->verticalScrollBar(), place);
    else
        page->setProperty(kPendingPlace, place); // its area comes with what it loads
}

QWidget* scrollingPageContent(QWidget* page) {
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(page);
    // No Tab stop of its own: Tab reaches the controls inside, and scrolls them into view.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(scroll);
    opacEnableDragScrolling(scroll);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    scroll->setProperty(kPageScroll, true);
    for (QWidget* w = page; w; w = w->parentWidget()) {
        const QVariant place = w->property(kPendingPlace);
        if (place.isValid()) {
            w->setProperty(kPendingPlace, QVariant());
            followScrollPlace(scroll->verticalScrollBar(), place.toInt());
            break;
        }
    }
    return content;
}

int scrollingContentWidth(const QWidget* page) {
    const auto* scroll = page->findChild<QScrollArea*>();
    if (!scroll)
        return page->width();
    return qMax(0, page->width() - scroll->verticalScrollBar()->sizeHint().width());
}

} // namespace opac::pagestyle

#include "opac_page_style.moc"
