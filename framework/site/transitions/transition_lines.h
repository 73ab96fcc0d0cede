// The border segments of a transition's moving edges, which the surface draws into the picture.
#pragma once

#include <cstdint>

// One border segment; both end points inclusive.
struct LineSegment {
    // Clips the segment in place to the box (limits inclusive); 0 when it lies outside.
    int Clip(int minX, int minY, int maxX, int maxY);

    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t x2 = 0;
    int32_t y2 = 0;
};

// A growable list of segments; owns its array (null when count is 0).
class tranLines {
public:
    tranLines() = default;
    tranLines(tranLines&& other) noexcept;
    tranLines(const tranLines&) = delete;
    tranLines& operator=(const tranLines&) = delete;
    virtual ~tranLines() { Destroy(); }

    void Destroy();
    // Replaces the list with a copy of the other's segments.
    void Copy(const tranLines& other);
    // Appends one segment.
    tranLines& operator+=(const LineSegment& segment);
    // Clips every segment to the box and drops the ones outside it; the rest keep their order.
    void Clip(int minX, int minY, int maxX, int maxY);

    int32_t count = 0;
    LineSegment* segments = nullptr;
};

// The segments of a followed by those of b.
tranLines operator+(const tranLines& a, const tranLines& b);
