// Placeholder of the membership card's barcode feature module: touches the barcode encoder. Goes once
// the card's backend lands.
#include "engine_export.h"

#include <QByteArray>
#include <zint.h>

extern "C" OPAC_MODULE_EXPORT const char* opacFeatureProbe() {
    static const QByteArray touched = "zint " + QByteArray::number(ZBarcode_Version());
    return touched.constData();
}
