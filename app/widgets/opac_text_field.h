#pragma once

#include <QLineEdit>

namespace opac {

// A one-line text field drawn like the select field: its label stands in the field as a
// placeholder while it is empty and moves to a small caption above the text once it holds any.
// A required field adds a " *" in the error colour to its label; with a counter the field shows
// "<length>/<maximum>" under its end edge. A field with an error draws its outline in the error
// colour, as the select field does.
class OpacTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit OpacTextField(const QString& label = {}, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return _label; }
    void setRequired(bool required);
    void setCounterShown(bool shown);
    void setError(bool error);
    bool hasError() const { return _error; }
    // A control inside the field at its end edge (a suffix button); the text keeps clear of it.
    void setTrailingWidget(QWidget* widget);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    void placeTrailing();

    QString _label;
    bool _required = false;
    bool _counter = false;
    bool _error = false;
    QWidget* _trailing = nullptr;
};

} // namespace opac
