#pragma once

#include "core/opac_json.h"

#include <QWidget>

namespace opac {

// One library's details, opened as a route above the library page: its name, description, address
// and the published week.
class LibraryDetailsPage : public QWidget {
    Q_OBJECT
public:
    explicit LibraryDetailsPage(Json library, QWidget* parent = nullptr);
    const Json library;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    bool _rendered = false;
    bool _renderedDark = false;
};

} // namespace opac
