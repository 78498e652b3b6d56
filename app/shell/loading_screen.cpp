/*
 * Places a busy circle between two equal stretches, which keep it in the vertical middle at any
 * height, while its alignment centres it sideways.
 */
#include "loading_screen.h"

#include "widgets/opac_progress_circle.h"

#include <QVBoxLayout>

namespace opac {

LoadingScreen::LoadingScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("opac-loading"));
    auto* layout = new QVBoxLayout(this);
    auto* busy = new OpacProgressCircle(40, this);
    busy->setObjectName(QStringLiteral("opac-loading-indicator"));
    layout->addStretch();
    layout->addWidget(busy, 0, Qt::AlignCenter);
    layout->addStretch();
}

} // namespace opac
