// Test pictures for the reconstruction tests: a padded 4:2:0 picture laid out as the decoder's
// (one pitch width + 32, luma border 16, chroma border 8), filled from and compared with the
// reconstruction model's pictures.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/support/vistrel/vistrel_recon_model.h"

namespace vistrel {

struct ReconTestPicture {
    int width, height;
    uint32_t pitch;
    std::vector<uint8_t> storage;
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;

    ReconTestPicture(int w, int h)
        : width(w), height(h), pitch(static_cast<uint32_t>(w + 32)),
          storage(static_cast<size_t>((w + 32) * (h + 32 + 2 * (h / 2 + 16)))),
          y(storage.data() + 16 * pitch + 16),
          u(storage.data() + (h + 32) * pitch + 8 * pitch + 8),
          v(storage.data() + (h + 32 + h / 2 + 16) * pitch + 8 * pitch + 8)
    {
    }

    uint8_t* plane(int index) const { return index == 0 ? y : (index == 1 ? u : v); }

    // Copies the model picture in and repeats its edges into the borders.
    void load(const vistrel_writer::VistrelModelPicture& picture)
    {
        const vistrel_writer::VistrelModelPlane* planes[3] = {&picture.y, &picture.u, &picture.v};
        for (int p = 0; p < 3; ++p) {
            const int border = p == 0 ? 16 : 8;
            const vistrel_writer::VistrelModelPlane& source = *planes[p];
            for (int row = -border; row < source.height + border; ++row) {
                for (int col = -border; col < source.width + border; ++col) {
                    plane(p)[row * static_cast<int>(pitch) + col] = static_cast<uint8_t>(source.at(col, row));
                }
            }
        }
    }

    // The picture as a model picture (the borders left out).
    vistrel_writer::VistrelModelPicture picture() const
    {
        vistrel_writer::VistrelModelPicture out(width, height);
        vistrel_writer::VistrelModelPlane* planes[3] = {&out.y, &out.u, &out.v};
        for (int p = 0; p < 3; ++p) {
            for (int row = 0; row < planes[p]->height; ++row) {
                for (int col = 0; col < planes[p]->width; ++col) {
                    (*planes[p])(col, row) = plane(p)[row * static_cast<int>(pitch) + col];
                }
            }
        }
        return out;
    }
};

}  // namespace vistrel
