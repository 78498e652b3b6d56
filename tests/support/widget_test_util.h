#pragma once

#include <QRect>
#include <QString>
#include <QTextDocument>
#include <QWidget>

namespace opac::test {

// A text as the member reads it: rich text rendered, plain text as it is, without the break
// opportunities that draw as nothing (U+200B).
inline QString plainOfRichText(const QString& tip) {
    QString plain = tip;
    if (Qt::mightBeRichText(tip)) {
        QTextDocument document;
        document.setHtml(tip);
        plain = document.toPlainText();
    }
    return plain.remove(QChar(0x200B));
}

// A tooltip as the member reads it.
inline QString shownToolTip(const QWidget* widget) {
    return plainOfRichText(widget->toolTip());
}

// The first widget under `root` that is shown and named but reaches past the sides of a widget
// above it up to `root`, or of `root` itself, described with both shapes; empty when there is none.
// Only sideways: what is taller than its room scrolls.
inline QString firstWidgetPastItsSides(QWidget* root) {
    const auto shape = [root](const QWidget* widget) {
        return QRect(widget->mapTo(root, QPoint(0, 0)), widget->size());
    };
    const auto described = [](const QString& name, const QRect& r) {
        return QStringLiteral("%1 at %2,%3 %4x%5")
            .arg(name)
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height());
    };
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(root) || widget->objectName().isEmpty() || widget->isWindow())
            continue;
        const QRect child = shape(widget);
        for (QWidget* above = widget->parentWidget(); above; above = above->parentWidget()) {
            const QRect room = above == root ? root->rect() : shape(above);
            if (child.left() < room.left() || child.right() > room.right())
                return described(widget->objectName(), child) + QStringLiteral(" past ") +
                       described(above->objectName(), room);
            if (above == root)
                break;
        }
    }
    return {};
}

} // namespace opac::test
