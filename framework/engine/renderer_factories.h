// How the source entry makes the renderer of a stream: a fixed table from the stream's MIME
// type to the create entry of the renderer subsystem that plays it (there is no plug-in
// search). Each create entry calls a process-wide hook that its subsystem fills when it is
// built and tests fill with fakes; an unfilled hook answers QZR_NOTIMPL, which the set-up
// counts as a failed creation.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

struct QZRendererFactories {
    // Create entries: the new object with one reference in pOut, QZR_OK, or a failure with
    // pOut left null.
    using CreateInstance = std::function<QZRESULT(IUnknown*& pOut)>;
    // The event and advertisement renderer.
    CreateInstance smmRender;
    // The audio-family renderer.
    CreateInstance ewRender;
    // The Vistrel video renderer and the image-map renderer.
    CreateInstance twx;
    CreateInstance imgMapRender;
    // The Windows Media audio and video renderers.
    CreateInstance wmaRender;
    CreateInstance wmvRender;
    // The MPEG-4 audio renderer (or a plug-in factory holding it), and the stream MIME types
    // it lists (a null-terminated array; none when unset). Besides the table's own type the
    // engine routes every type of that list to it, so that the payloads of RTSP streams
    // ("audio/MPEG4-GENERIC", "audio/MP4A-LATM" from the SDP's rtpmap) reach it.
    CreateInstance aud;
    const char* const* audMimeTypes = nullptr;
    // The hardware AAC renderer, constructed directly: a new object without a reference.
    std::function<IUnknown*()> newHwRenderer;
    // The audio family's stream-parameter reader (one stream header from a stream's opaque
    // data): the codec identifier it read, empty when it read none.
    std::function<std::string(const uint8_t* pData, uint32_t ulLength)> readOneEWHeader;
};

// The hooks of the subsystems built so far: the audio family's stream-parameter reader.
QZRendererFactories QZDefaultRendererFactories();
// The process-wide hooks, the defaults until a test replaces them.
QZRendererFactories& QZGetRendererFactories();

QZRESULT SMMRENDER_QZCREATEINSTANCE(IUnknown*& pOut);
QZRESULT EWRENDER_QZCREATEINSTANCE(IUnknown*& pOut);
QZRESULT TWX_QZCREATEINSTANCE(IUnknown*& pOut);
QZRESULT IMGMAPRENDER_QZCREATEINSTANCE(IUnknown*& pOut);
QZRESULT WMARENDER_QZCREATEINSTANCE(IUnknown*& pOut);
QZRESULT WMVRENDER_QZCREATEINSTANCE(IUnknown*& pOut);
QZRESULT AUD_QZCREATEINSTANCE(IUnknown*& pOut);

// The renderer of a stream by its MIME type (compared without case) and stream header: the
// object with one reference in pOut and QZR_OK, or a failure (QZR_NO_RENDERER for a type
// outside the table and the MPEG-4 audio renderer's list) with pOut null.
QZRESULT QZCreateRendererForMimeType(const char* pszMimeType, IQZValues* pHeader, IUnknown*& pOut);
