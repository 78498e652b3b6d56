#pragma once

#include <QWidget>

namespace opac {

// A blank page with a centred busy indicator.
class LoadingScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoadingScreen(QWidget* parent = nullptr);
};

} // namespace opac
