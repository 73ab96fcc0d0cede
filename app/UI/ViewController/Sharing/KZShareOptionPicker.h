#pragma once

#include <string>
#include <vector>

#include "app/UI/ViewController/KZMediaOptionPicker.h"

// The choice of a share channel: e-mail, Messages, Facebook, Twitter and copy link for one item; e-mail,
// Facebook and Twitter for several. A pick hands the items and the channel to the share entry.
class KZShareOptionPicker : public KZMediaOptionPicker {
public:
    using KZMediaOptionPicker::KZMediaOptionPicker;

    // 7 for two or more items, every bit otherwise.
    unsigned availableShareOptions() const;
    std::vector<KZMediaOptionPtr> options() override;
    std::string title() const override;
    void performShareOption(unsigned option, KZMediaOption::OptionCompletion completion);
};
