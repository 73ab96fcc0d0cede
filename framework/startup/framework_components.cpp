/*
 * Runs one install or register function after another on the calling thread and returns nothing,
 * so a caller gets no report here of a step that did not take effect. It keeps no state and has no
 * run-once guard: a second call, such as from another test suite's set-up in the same process,
 * goes through the whole sequence again.
 */
#include "framework/startup/framework_components.h"

#include "framework/formats/asf/asf_file_format.h"
#include "framework/formats/kaldor/kaldor_file_format.h"
#include "framework/formats/kaldor/sync_renderer.h"
#include "framework/renderers/audio/auvela_ss_renderer.h"
#include "framework/renderers/audio/hw_renderer.h"
#include "framework/renderers/audio/mp4_audio_renderer.h"
#include "framework/renderers/wm/wm_renderers.h"
#include "framework/site/overlay_manager.h"
#include "framework/site/platform/site_surf_factory.h"
#include "framework/site/site_manager.h"
#include "framework/sources/httpfsys/http_file_system.h"
#include "framework/video/imagemap/image_map_renderer.h"
#include "framework/video/video_pace_maker.h"
#include "framework/video/vistrel/packet_time_offset.h"
#include "framework/video/vistrel/twx_video_renderer.h"

void QZInstallFrameworkComponents()
{
    RegisterVideoPaceMaker();
    RegisterVideoSite();
    InstallOverlayManager();
    InstallSiteManager();
    InstallAuvelaRenderer();
    InstallHwRenderer();
    InstallMP4AudioRenderer();
    InstallSyncRenderer();
    InstallVistrelTimestampOps();
    InstallKaldorFileFormatHook();
    InstallASFFileFormatHook();
    RegisterHTTPFileSystem();
    InstallWMRenderers();
    InstallVistrelRenderer();
    InstallImageMapRenderer();
}
