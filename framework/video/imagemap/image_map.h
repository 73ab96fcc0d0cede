// Image maps: timed sets of clickable regions (rectangles, circles, polygons) over a Vistrel
// video, read from the image-map stream's packets. A map rescales its regions from the
// video's own size to the site's, keeps which regions are active at a time, finds the region
// under a click and carries out its action through its renderer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/interfaces/site_geometry.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/runtime/unknown.h"

class CImageMapRenderer;
class IQZStream;

// Region actions.
inline constexpr uint16_t kImageMapActionURL = 1;
inline constexpr uint16_t kImageMapActionPlayer = 2;
inline constexpr uint16_t kImageMapActionSeek = 3;

// Map and region times: active from start on when the end is 0, else from start to end.
inline bool ImageMapTimeIsActive(uint32_t start, uint32_t end, uint32_t time)
{
    return end == 0 ? time >= start : start <= time && time <= end;
}

class CImageMapRegion : public CQZBaseCountingObject {
public:
    ~CImageMapRegion() override = default;
    virtual bool IsPointInRegion(uint16_t x, uint16_t y) = 0;
    // Reads the record's body (from the coordinate count on); the position after the record,
    // or null when the record runs past the size.
    virtual const uint8_t* OnRawData(const uint8_t* data, uint32_t size);
    // Scales from the video rectangle to a site of width x height (an empty rectangle leaves
    // the coordinates unscaled).
    virtual void OnSized(const QZxRect* video, uint16_t width, uint16_t height) = 0;
    virtual void Zoom(float /*x*/, float /*y*/) {}

    void SetDuration(uint32_t ulStart, uint32_t ulEnd)
    {
        start = ulStart;
        end = ulEnd;
    }
    void OnTimeSync(uint32_t time) { active = ImageMapTimeIsActive(start, end, time); }
    // The region of a shape (1 rectangle, 2 circle, 3 polygon), or null.
    static std::unique_ptr<CImageMapRegion> CreateNewRegion(uint16_t shape);

    uint16_t action = 0;
    uint32_t seekTime = 0;
    std::string text;
    std::string secondText;
    uint32_t start = 0;
    uint32_t end = 0;
    bool active = false;

protected:
    // The coordinates the shape needs at least.
    virtual uint16_t MinimumCoordinates() const = 0;
    virtual void SetCoordinates(const std::vector<uint16_t>& coordinates) = 0;
};

class CImageMapRegionRect final : public CImageMapRegion {
public:
    bool IsPointInRegion(uint16_t x, uint16_t y) override;
    void OnSized(const QZxRect* video, uint16_t width, uint16_t height) override;
    QZxRect unscaled{};
    QZxRect scaled{};

protected:
    uint16_t MinimumCoordinates() const override { return 4; }
    void SetCoordinates(const std::vector<uint16_t>& coordinates) override;
};

class CImageMapRegionCircle final : public CImageMapRegion {
public:
    bool IsPointInRegion(uint16_t x, uint16_t y) override;
    void OnSized(const QZxRect* video, uint16_t width, uint16_t height) override;
    uint16_t centerX = 0, centerY = 0, radius = 0;
    uint16_t scaledX = 0, scaledY = 0, scaledRadius = 0;
    uint32_t radiusSquared = 0;

protected:
    uint16_t MinimumCoordinates() const override { return 3; }
    void SetCoordinates(const std::vector<uint16_t>& coordinates) override;
};

class CImageMapRegionPolygon final : public CImageMapRegion {
public:
    bool IsPointInRegion(uint16_t x, uint16_t y) override;
    void OnSized(const QZxRect* video, uint16_t width, uint16_t height) override;
    std::vector<QZxPoint> unscaled;
    std::vector<QZxPoint> scaled;

protected:
    uint16_t MinimumCoordinates() const override { return 0; }
    void SetCoordinates(const std::vector<uint16_t>& coordinates) override;
};

class CMap : public CQZBaseCountingObject {
public:
    CMap(CImageMapRenderer* renderer, IQZStream* stream);
    ~CMap() override;
    CMap(const CMap&) = delete;
    CMap& operator=(const CMap&) = delete;

    // Fills the map from a whole packet; false (the map unusable) when a record runs past the
    // packet's end.
    bool OnRawData(const uint8_t* data, uint32_t size);
    bool IsMapActiveAtTime(uint32_t time);
    void OnTimeSync(uint32_t time);
    void OnSized(const QZxRect* video, uint16_t width, uint16_t height);
    CImageMapRegion* FindRegion(uint16_t x, uint16_t y);
    // 1 when an active region was hit (its action carried out), else 0.
    int OnMouseClick(uint16_t x, uint16_t y);

    uint16_t mapId = 0;
    uint32_t start = 0;
    uint32_t end = 0;
    QZxRect unscaled{};
    QZxRect scaled{};
    std::vector<std::unique_ptr<CImageMapRegion>> regions;
    bool active = false;

private:
    void Log(const std::string& text);

    CImageMapRenderer* m_renderer;
    IQZInfoLogger* m_logger = nullptr;
};

// One coordinate scaled from the span [from, from + span) to [0, size), truncated toward zero;
// an empty span leaves it as it is.
int32_t ImageMapScale(int32_t value, int32_t from, int32_t span, uint16_t size);
