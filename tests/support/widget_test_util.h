#pragma once

#include <QTextDocument>
#include <QWidget>

namespace opac::test {

// A tooltip as the member reads it: rich text rendered, plain text as it is.
inline QString shownToolTip(const QWidget* widget) {
    const QString tip = widget->toolTip();
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

} // namespace opac::test
