#pragma once

#include <QLabel>

namespace opac {

// A label text followed by a red " *".
class OpacRequiredLabel : public QLabel {
    Q_OBJECT
public:
    explicit OpacRequiredLabel(const QString& text, QWidget* parent = nullptr);
    void setLabelText(const QString& text);
};

// The rich text of a required label; `text` is escaped, so it shows as typed.
QString opacRequiredLabelHtml(const QString& text);

} // namespace opac
