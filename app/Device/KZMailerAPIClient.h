#pragma once

#include <memory>

class KZMediaItem;

// The cloud's mail service, as far as the media actions ask it.
class KZMailerAPIClient {
public:
    // Web videos and Facebook items can be sent by mail as links.
    static bool canShareMediaItem(const std::shared_ptr<KZMediaItem>& item);
};
