/*
 * Shows a label's text followed by a red asterisk, escaping the text because the label renders
 * rich text, and gives assistive technology the plain text with " *" instead of the markup.
 */
#include "widgets/opac_required_label.h"

namespace opac {

QString opacRequiredLabelHtml(const QString& text) {
    return text.toHtmlEscaped() +
           QStringLiteral("<span style=\"color:#F44336; font-size:11px; font-weight:900;\">&nbsp;*</span>");
}

OpacRequiredLabel::OpacRequiredLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setLabelText(text);
}

void OpacRequiredLabel::setLabelText(const QString& text) {
    setText(opacRequiredLabelHtml(text));
    setAccessibleName(text + QStringLiteral(" *"));
}

} // namespace opac
