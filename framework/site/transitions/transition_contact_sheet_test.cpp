// Draws every subtype of the table on one sheet, its region in grey and its borders in red,
// written as screens/transition_sheet_<completeness>.png to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/site/line_rasterisers.h"
#include "framework/site/transitions/transition_table.h"

namespace {

constexpr int kTileW = 96;
constexpr int kTileH = 64;
constexpr int kGap = 4;
constexpr int kColumns = 12;

void WriteSheet(int completeness)
{
    // The subtypes are counted first because the height of the sheet depends on the number of
    // rows.
    int subtypes = 0;
    for (int t = 0; t < z_nNumberTransitionTypes; ++t)
        subtypes += z_TransitionTable[t].count;
    // Rounds up, so a last row that is only partly filled still gets its space: 25 subtypes need 3
    // rows.
    const int rows = (subtypes + kColumns - 1) / kColumns;
    const int width = kColumns * (kTileW + kGap) + kGap;
    const int height = rows * (kTileH + kGap) + kGap;
    std::vector<uint32_t> sheet(static_cast<size_t>(width) * height, 0x00FFFFFF);
    int index = 0;
    for (int t = 0; t < z_nNumberTransitionTypes; ++t) {
        for (int s = 0; s < z_TransitionTable[t].count; ++s, ++index) {
            // index runs on across the types. Tile 13 is column 1 of row 1, at left 104 and top
            // 72.
            const int left = kGap + (index % kColumns) * (kTileW + kGap);
            const int top = kGap + (index / kColumns) * (kTileH + kGap);
            const int right = left + kTileW;
            const int bottom = top + kTileH;
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x)
                    sheet[y * width + x] = 0x00303848;  // not yet reached
            tranLines lines;
            stQZRegion* region =
                z_TransitionTable[t].subtypes[s].generator(left, top, right, bottom, completeness, nullptr, &lines);
            // A failed assertion leaves this function, so no picture is written for this
            // completeness, but the test goes on to the next one.
            ASSERT_NE(region, nullptr);
            for (int i = 0; i < region->count; ++i) {
                const QZRegionBox& b = region->boxes[i];
                // Clamping to the tile keeps a region that reaches outside from painting over its
                // neighbours or writing beyond the buffer.
                for (int y = std::max<int>(b.y1, top); y < std::min<int>(b.y2, bottom); ++y)
                    for (int x = std::max<int>(b.x1, left); x < std::min<int>(b.x2, right); ++x)
                        sheet[y * width + x] = 0x00C8C8C8;
            }
            QZDestroyRegion(region);
            // Line ends are pixels that get drawn, so the last valid ones are right - 1 and bottom
            // - 1, while the boxes above exclude their far edges.
            lines.Clip(left, top, right - 1, bottom - 1);
            for (int i = 0; i < lines.count; ++i) {
                const LineSegment& l = lines.segments[i];
                DrawLine(sheet.data(), width, l.x1, l.y1, l.x2, l.y2, 0x00E02020);
            }
        }
    }
    const std::filesystem::path folder = std::filesystem::current_path() / "screens";
    std::filesystem::create_directories(folder);
    const std::string name = "transition_sheet_" + std::to_string(completeness);
    const std::filesystem::path raw = folder / (name + ".bgra");
    const std::filesystem::path png = folder / (name + ".png");
    // The stream is a temporary that closes at the end of this statement, so the data is on file
    // before ffmpeg reads it.
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(sheet.data()), static_cast<std::streamsize>(sheet.size() * 4));
    const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt bgr0 -s " + std::to_string(width) + "x" +
                                std::to_string(height) + " -i '" + raw.string() + "' -frames:v 1 '" + png.string() +
                                "'";
    // An expectation rather than an assertion, so the raw file is removed even when ffmpeg fails
    // or is not installed.
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::filesystem::remove(raw);
}

TEST(TransitionSheet, EverySubtypeDrawnWithItsBorders)
{
    // The pixels are not compared with anything: the test passes when each generator returns a
    // region and ffmpeg succeeds.
    WriteSheet(300);
    WriteSheet(700);
}

}  // namespace
