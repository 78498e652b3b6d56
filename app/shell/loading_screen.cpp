#include "loading_screen.h"

#include <QProgressBar>
#include <QVBoxLayout>

namespace opac {

LoadingScreen::LoadingScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("opac-loading"));
    auto* layout = new QVBoxLayout(this);
    auto* busy = new QProgressBar(this);
    busy->setRange(0, 0); // indeterminate
    busy->setTextVisible(false);
    busy->setFixedWidth(160);
    layout->addStretch();
    layout->addWidget(busy, 0, Qt::AlignCenter);
    layout->addStretch();
}

} // namespace opac
