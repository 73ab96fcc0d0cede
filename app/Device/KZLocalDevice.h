#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/Device/KZDevice.h"

class KZMediaItem;

// The phone itself: the device of every local item and the destination of every download. Always
// connected; its casts and artwork go through the phone's hub server.
class KZLocalDevice : public KZDevice {
public:
    KZLocalDevice();

    void beginRefreshGroup(const std::shared_ptr<KZMediaItemGroup>& group, int option) override;
    bool isRefreshing() const override;
    bool canRenameMediaItem(const std::shared_ptr<KZMediaItem>&) const override { return true; }
    void renameMediaItem(const std::shared_ptr<KZMediaItem>& item, const std::string& title, SuccessHandler handler) override;
    bool canTransferMediaItem(const std::shared_ptr<KZMediaItem>& item) const override;
    void resolvePlaybackURL(const std::shared_ptr<KZMediaItem>& item, int maxBitrate, const NSObjectPtr& chromeCastDevice,
                            unsigned options, ResolvePlaybackHandler handler) override;
    NSURL resolvedRemoteArtworkURL(const std::shared_ptr<KZMediaItem>& item) const override;

    // "http://<current IP address>:<port>" of the hub server; none unless it runs and no stop is asked.
    static std::optional<std::string> currentServerURL();
    // The artwork URL with "width" and "height" when both sides are positive; null while the phone
    // serves no artwork.
    virtual NSURL downloadURLForMediaItem(const KZMediaItem& item, const CGSize& size) const;

private:
    void resolveCastURL(const std::shared_ptr<KZMediaItem>& item, int maxBitrate, const NSObjectPtr& chromeCastDevice,
                        const ResolvePlaybackHandler& handler);
};
