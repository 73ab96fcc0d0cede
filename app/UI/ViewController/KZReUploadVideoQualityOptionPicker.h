#pragma once

#include <string>
#include <vector>

#include "app/UI/ViewController/KZMediaOptionPicker.h"

// Asks at which video quality a cloud video is uploaded again, and starts that re-upload.
class KZReUploadVideoQualityOptionPicker : public KZMediaOptionPicker {
public:
    using KZMediaOptionPicker::KZMediaOptionPicker;

    std::string title() const override;
    // One option per level the quality utilities list for the item, in their order.
    std::vector<KZMediaOptionPtr> options() override;
    KZMediaItemPtr itemToReupload() const;
    // "avatar_sd" ... "avatar_hd2" for levels 3 to 6; none for any other.
    static UIImagePtr imageForVideoQuality(int level);
    void performReuploadOption(int level, KZMediaOption::OptionCompletion completion);
};
