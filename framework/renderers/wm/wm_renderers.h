// Puts the Windows Media renderers and the WMV 8 codec in place: the engine's renderer hooks
// for "audio/x-qz-wma" and "video/x-qz-wmv", and the codec library's row "wmv8".
#pragma once

void InstallWMRenderers();
// The codec library's row "wmv8" alone, for the decode stages that use the codec without the
// renderer hooks.
void InstallWMV8CodecEntries();
