/*
 * Provides the one now-playing centre of the process, built on first use.
 */
#include "platform/uikit/mp_now_playing_info_center.h"

MPNowPlayingInfoCenter& MPNowPlayingInfoCenter::defaultCenter() {
    static MPNowPlayingInfoCenter center;
    return center;
}
