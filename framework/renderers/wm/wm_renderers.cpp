/*
 * Fills the codec library's WMV 8 entry set and the engine's two renderer hooks; each call just
 * stores values, so repeating it is harmless.
 */
#include "framework/renderers/wm/wm_renderers.h"

#include "framework/codecs/wm/wmv8_decoder_entries.h"
#include "framework/engine/renderer_factories.h"
#include "framework/renderers/wm/wm_audio_renderer.h"
#include "framework/renderers/wm/wm_video_renderer.h"
#include "framework/video/vistrel/codec_library.h"

void InstallWMV8CodecEntries() { SetWMV8CodecEntrySet(&WMV8CodecEntries()); }

void InstallWMRenderers()
{
    InstallWMV8CodecEntries();
    QZGetRendererFactories().wmaRender = WMARenderCreateInstance;
    QZGetRendererFactories().wmvRender = WMVRenderCreateInstance;
}
