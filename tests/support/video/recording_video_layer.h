// A video layer that keeps a copy of every picture it is given, with the frame size in force
// (an I420 picture: width x height luma bytes, then the two quarter-size chroma planes) and the
// tick it came at.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/interfaces/video_layer_target.h"
#include "framework/runtime/qz_ticks.h"

namespace video_test {

class RecordingVideoLayer final : public QZVideoLayerTarget {
public:
    struct Picture {
        int width;
        int height;
        std::vector<uint8_t> bytes;
        uint32_t tick;
    };

    void setFrameSize(int width, int height) override
    {
        m_width = width;
        m_height = height;
        frameSizes.push_back({width, height});
    }
    void display(const uint8_t* pPicture) override
    {
        const size_t size = static_cast<size_t>(m_width) * m_height * 3 / 2;
        pictures.push_back({m_width, m_height, std::vector<uint8_t>(pPicture, pPicture + size), GetTickCount()});
    }

    std::vector<std::pair<int, int>> frameSizes;
    std::vector<Picture> pictures;

private:
    int m_width = 0;
    int m_height = 0;
};

}  // namespace video_test
