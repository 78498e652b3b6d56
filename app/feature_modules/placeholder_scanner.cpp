// Placeholder of the ISBN scanner's feature module: touches the camera, its preview widget and the
// barcode decoder. Goes once the scanner's backend lands.
#include "engine_export.h"

#include <QCamera>
#include <QVideoWidget>
#include <ZXing/BarcodeFormat.h>

extern "C" OPAC_MODULE_EXPORT const char* opacFeatureProbe() {
    static const QByteArray touched = QByteArray(QCamera::staticMetaObject.className()) + ' ' +
                                      QVideoWidget::staticMetaObject.className() + ' ' +
                                      ZXing::ToString(ZXing::BarcodeFormat::EAN13);
    return touched.constData();
}
