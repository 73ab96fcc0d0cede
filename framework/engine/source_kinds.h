// The two kinds of source a player makes for a track, as the player sets them up: the file
// source (local files and HTTP) and the network source (RTSP and the other streaming
// schemes). Both are sources on the common base; the sources' own subsystem supplies them.
#pragma once

#include <cstdint>

#include "framework/engine/qz_source.h"
#include "framework/runtime/qz_plugin2_handler_interfaces.h"

class CQZURL;

class QZFileSource : public QZSource {
public:
    // QZR_INVALID_PATH for a missing or empty URL; starts reading the URL otherwise.
    // bAltURL is true when the URL is opened again from an earlier source.
    virtual QZRESULT Setup(CQZURL* pURL, bool bAltURL) = 0;
    // The file-format plug-ins that claimed the URL (held, replacing an earlier set); null is
    // ignored.
    virtual void SetSchemeExtensionPairClaimedEnumerator(IQZPluginSearchEnumerator* pEnumerator) = 0;
};

// A new file source (the sources' subsystem makes it), with no reference yet.
QZFileSource* MakeFileSource();

class QZNetSource : public QZSource {
public:
    // Starts the streaming session with the server; bFlag is passed as true by the player.
    virtual QZRESULT Setup(const char* pszHost, const char* pszResource, uint16_t unPort, bool bFlag, CQZURL* pURL,
                           bool bAltURL) = 0;
    bool IsLocalSource() override { return false; }
};

// A new network source (the sources' subsystem makes it), with no reference yet.
QZNetSource* MakeNetSource();
