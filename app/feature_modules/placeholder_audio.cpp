// Placeholder of the audio player's feature module: touches the multimedia library. Goes once the
// player's backend lands.
#include "engine_export.h"

#include <QMediaPlayer>

extern "C" OPAC_MODULE_EXPORT const char* opacFeatureProbe() {
    return QMediaPlayer::staticMetaObject.className();
}
