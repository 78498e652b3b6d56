// Placeholder of the document reader's feature module: touches the PDF engine, its view and the ZIP
// library. Goes once the reader's backend lands.
#include "engine_export.h"

#include <QPdfDocument>
#include <QPdfView>
#include <zip.h>

extern "C" OPAC_MODULE_EXPORT const char* opacFeatureProbe() {
    static const QByteArray touched = QByteArray(QPdfView::staticMetaObject.className()) + ' ' +
                                      QPdfDocument::staticMetaObject.className() + " libzip " +
                                      zip_libzip_version();
    return touched.constData();
}
