#pragma once

#include <QPointer>

class QLayout;
class QWidget;

namespace opac {

// Shows widgets just added to a layout whose widget is shown, with one layout pass for all of them.
// Each widget shown on its own lays out the whole widget again at once, every row's height for its
// width included: a long list shown a screenful at a time would be laid out once a row.
class OpacLayoutBatch {
public:
    explicit OpacLayoutBatch(QLayout* layout);
    ~OpacLayoutBatch();
    OpacLayoutBatch(const OpacLayoutBatch&) = delete;
    OpacLayoutBatch& operator=(const OpacLayoutBatch&) = delete;

    void show(QWidget* added);

private:
    QPointer<QLayout> _top; // the layout of the widget that the added widgets are laid out in
    bool _wasEnabled = true;
};

} // namespace opac
