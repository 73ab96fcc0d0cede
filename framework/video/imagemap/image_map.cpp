/*
 * Turns image-map packets into regions and answers clicks on them. CMap::OnRawData reads the map's
 * header, then lets each region parse its own body and return where the next record starts.
 * OnSized derives the scaled coordinates and the time calls set the active flags; the hit tests
 * read both. A click therefore finds nothing until IsMapActiveAtTime and OnTimeSync have run for a
 * time at which map and region are active.
 */
#include "framework/video/imagemap/image_map.h"

#include <cstdio>

#include "framework/runtime/big_endian.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/runtime/qz_url.h"
#include "framework/video/imagemap/image_map_renderer.h"

namespace {

// As a region's start or end, this value stands for the map's own start or end.
constexpr uint32_t kTimeOfMap = 0xFFFFFFFF;
// Id and count take 2 bytes each, start and end 4 each, and the four area fields 2 each: 4 + 8 + 8
// = 20.
constexpr uint32_t kMapHeaderSize = 20;

// Reads big-endian fields while they fit.
class RecordReader {
public:
    // Null data counts as size 0, so every read fails before the pointer is used.
    RecordReader(const uint8_t* data, uint32_t size) : m_p(data), m_left(data ? size : 0) {}
    bool U16(uint16_t& v)
    {
        if (m_left < 2)
            return false;
        v = QZReadBE16(m_p);
        Skip(2);
        return true;
    }
    bool U32(uint32_t& v)
    {
        if (m_left < 4)
            return false;
        v = QZReadBE32(m_p);
        Skip(4);
        return true;
    }
    // The text has a 16-bit length in front and no terminator. When the length runs past the data
    // its two bytes are already consumed, so callers give up on the record.
    bool Text(std::string& text)
    {
        uint16_t length = 0;
        if (!U16(length) || m_left < length)
            return false;
        text.assign(reinterpret_cast<const char*>(m_p), length);
        Skip(length);
        return true;
    }
    const uint8_t* Position() const { return m_p; }

private:
    void Skip(uint32_t n)
    {
        m_p += n;
        m_left -= n;
    }
    const uint8_t* m_p;
    uint32_t m_left;
};

// A URL text for the click log: a password in it (also behind a "&&target&&" prefix) is left
// out.
std::string LoggedURL(const std::string& text)
{
    std::string prefix;
    std::string url = text;
    // For "&&top&&rest" the second mark is at 5, so the cut is 7: "&&top&&" is kept aside and only
    // "rest" goes through RemovePassword.
    if (text.size() >= 7 && text.compare(0, 2, "&&") == 0) {
        const size_t second = text.find("&&", 2);
        const size_t cut = second == std::string::npos ? 2 : second + 2;
        prefix = text.substr(0, cut);
        url = text.substr(cut);
    }
    return prefix + static_cast<const char*>(QZURLUtil::RemovePassword(url.c_str()));
}

}  // namespace

int32_t ImageMapScale(int32_t value, int32_t from, int32_t span, uint16_t size)
{
    if (span == 0)
        return value;
    // With value 50, from 10, span 80 and size 160 the result is 40 / 80 x 160 = 80. A value
    // before the start of the span comes out negative or, after truncation, 0.
    return int32_t(double(value - from) / double(span) * double(size));
}

const uint8_t* CImageMapRegion::OnRawData(const uint8_t* data, uint32_t size)
{
    RecordReader reader(data, size);
    uint16_t count = 0;
    // SetCoordinates indexes the list without checks, so too small a count must end here. Surplus
    // coordinates are still read, which keeps the reader in step with the action field that
    // follows them.
    if (!reader.U16(count) || count < MinimumCoordinates())
        return nullptr;
    std::vector<uint16_t> coordinates(count);
    for (uint16_t& c : coordinates)
        if (!reader.U16(c))
            return nullptr;
    if (!reader.U16(action) || !reader.U32(seekTime) || !reader.Text(text) || !reader.Text(secondText))
        return nullptr;
    SetCoordinates(coordinates);
    return reader.Position();
}

std::unique_ptr<CImageMapRegion> CImageMapRegion::CreateNewRegion(uint16_t shape)
{
    switch (shape) {
    case 1:
        return std::make_unique<CImageMapRegionRect>();
    case 2:
        return std::make_unique<CImageMapRegionCircle>();
    case 3:
        return std::make_unique<CImageMapRegionPolygon>();
    default:
        return nullptr;
    }
}

void CImageMapRegionRect::SetCoordinates(const std::vector<uint16_t>& c)
{
    unscaled = {c[0], c[1], c[2], c[3]};
    // Until the first OnSized a click is tested against the video's own coordinates.
    scaled = unscaled;
}

bool CImageMapRegionRect::IsPointInRegion(uint16_t x, uint16_t y)
{
    return active && scaled.left <= x && x <= scaled.right && scaled.top <= y && y <= scaled.bottom;
}

void CImageMapRegionRect::OnSized(const QZxRect* r, uint16_t width, uint16_t height)
{
    const int32_t w = r->right - r->left, h = r->bottom - r->top;
    // Working from the unscaled values each time keeps rounding from adding up over repeated
    // resizes.
    scaled = {ImageMapScale(unscaled.left, r->left, w, width), ImageMapScale(unscaled.top, r->top, h, height),
              ImageMapScale(unscaled.right, r->left, w, width), ImageMapScale(unscaled.bottom, r->top, h, height)};
}

void CImageMapRegionCircle::SetCoordinates(const std::vector<uint16_t>& c)
{
    centerX = scaledX = c[0];
    centerY = scaledY = c[1];
    radius = scaledRadius = c[2];
    // The cast matters: two 16-bit factors would be multiplied as int, and 65535 squared does not
    // fit there but does fit in 32 unsigned bits.
    radiusSquared = uint32_t(radius) * radius;
}

bool CImageMapRegionCircle::IsPointInRegion(uint16_t x, uint16_t y)
{
    // The difference wraps to 16 bits and is then read as signed: x 10 against centre 30 gives
    // 65516, which is -20.
    const int32_t dx = int16_t(uint16_t(x - scaledX));
    const int32_t dy = int16_t(uint16_t(y - scaledY));
    return active && uint32_t(dx * dx + dy * dy) <= radiusSquared;
}

void CImageMapRegionCircle::OnSized(const QZxRect* r, uint16_t width, uint16_t height)
{
    const int32_t w = r->right - r->left, h = r->bottom - r->top;
    scaledX = uint16_t(uint32_t(ImageMapScale(centerX, r->left, w, width)));
    scaledY = uint16_t(uint32_t(ImageMapScale(centerY, r->top, h, height)));
    // The radius follows the vertical scale alone, so the shape stays a circle. With height 100
    // shown at 200, centre 50 and radius 10 give 100 and 120, hence a radius of 20.
    const uint32_t bottom = uint32_t(ImageMapScale(centerY + radius, r->top, h, height));
    scaledRadius = uint16_t(bottom - scaledY);
    radiusSquared = uint32_t(scaledRadius) * scaledRadius;
}

void CImageMapRegionPolygon::SetCoordinates(const std::vector<uint16_t>& c)
{
    unscaled.clear();
    // Coordinates are taken in pairs, and an odd last one is dropped: 7 values give 3 points.
    for (size_t i = 0; i + 1 < c.size(); i += 2)
        unscaled.push_back({c[i], c[i + 1]});
    scaled = unscaled;
}

bool CImageMapRegionPolygon::IsPointInRegion(uint16_t x, uint16_t y)
{
    const size_t n = scaled.size();
    // Any coordinate count is accepted when parsing, so a polygon may have no points at all; below
    // three it is never hit.
    if (!active || n < 3)
        return false;
    bool inside = false;
    for (size_t i = 0; i < n; ++i) {
        // For i = 0 this is the last point, which closes the outline.
        const QZxPoint& a = scaled[(i + n - 1) % n];
        const QZxPoint& b = scaled[i];
        // Exactly one end at or right of the point.
        if ((uint32_t(x) <= uint32_t(a.x)) == (uint32_t(x) <= uint32_t(b.x)))
            continue;
        // Ordering the ends by x makes p2.x - p1.x positive, since ends with equal x were skipped
        // above; otherwise the comparison below would change direction.
        const QZxPoint& p1 = a.x < b.x ? a : b;
        const QZxPoint& p2 = a.x < b.x ? b : a;
        // Counts the edges whose line has a larger y than the point at its x; an odd count means
        // inside. For the edge (0,10)-(10,10) and the point (5,4), -6 x 10 = -60 is less than 0,
        // so the state flips. Multiplying avoids a division.
        if (int64_t(y - p1.y) * (p2.x - p1.x) < int64_t(p2.y - p1.y) * (x - p1.x))
            inside = !inside;
    }
    return inside;
}

void CImageMapRegionPolygon::OnSized(const QZxRect* r, uint16_t width, uint16_t height)
{
    const int32_t w = r->right - r->left, h = r->bottom - r->top;
    scaled.resize(unscaled.size());
    for (size_t i = 0; i < unscaled.size(); ++i)
        scaled[i] = {ImageMapScale(unscaled[i].x, r->left, w, width), ImageMapScale(unscaled[i].y, r->top, h, height)};
}

// The renderer is kept as a plain pointer and must outlive the clicks. Without a stream or source
// there is no logger, and clicks work unlogged.
CMap::CMap(CImageMapRenderer* renderer, IQZStream* stream) : m_renderer(renderer)
{
    IQZStreamSource* source = nullptr;
    if (stream && QZ_SUCCEEDED(stream->GetSource(source)) && source)
        source->QueryInterface(IID_IQZInfoLogger, reinterpret_cast<void**>(&m_logger));
    if (source)
        source->Release();
}

CMap::~CMap() { QZReleaseAndNull(m_logger); }

bool CMap::OnRawData(const uint8_t* data, uint32_t size)
{
    regions.clear();
    RecordReader reader(data, size);
    uint16_t count = 0;
    uint16_t area[4] = {};
    if (!reader.U16(mapId) || !reader.U16(count) || !reader.U32(start) || !reader.U32(end))
        return false;
    for (uint16_t& a : area)
        if (!reader.U16(a))
            return false;
    unscaled = scaled = {area[0], area[1], area[2], area[3]};
    // The reads above succeeded, so the packet holds at least these bytes.
    const uint8_t* p = data + kMapHeaderSize;
    const uint8_t* stop = data + size;
    for (uint16_t i = 0; i < count; ++i) {
        RecordReader head(p, uint32_t(stop - p));
        uint32_t regionStart = 0, regionEnd = 0;
        uint16_t shape = 0;
        if (!head.U32(regionStart) || !head.U32(regionEnd) || !head.U16(shape))
            return false;
        if (regionStart == kTimeOfMap)
            regionStart = start;
        if (regionEnd == kTimeOfMap)
            regionEnd = end;
        std::unique_ptr<CImageMapRegion> region = CImageMapRegion::CreateNewRegion(shape);
        if (!region) {
            // A region of another shape is skipped: its record has the polygon's layout.
            CImageMapRegionPolygon skipped;
            // A throwaway polygon parses the body because it accepts any number of coordinates;
            // only the position it returns is used.
            p = skipped.OnRawData(head.Position(), uint32_t(stop - head.Position()));
            if (!p)
                return false;
            continue;
        }
        region->SetDuration(regionStart, regionEnd);
        p = region->OnRawData(head.Position(), uint32_t(stop - head.Position()));
        if (!p)
            return false;
        // Packet order is kept, and FindRegion relies on it: where regions overlap, the earlier
        // one gets the click.
        regions.push_back(std::move(region));
    }
    return true;
}

bool CMap::IsMapActiveAtTime(uint32_t time)
{
    // The answer is also stored, as OnMouseClick looks at the flag and not at the time.
    active = ImageMapTimeIsActive(start, end, time);
    return active;
}

void CMap::OnTimeSync(uint32_t time)
{
    for (auto& region : regions)
        region->OnTimeSync(time);
}

void CMap::OnSized(const QZxRect* video, uint16_t width, uint16_t height)
{
    const int32_t w = video->right - video->left, h = video->bottom - video->top;
    scaled = {ImageMapScale(unscaled.left, video->left, w, width), ImageMapScale(unscaled.top, video->top, h, height),
              ImageMapScale(unscaled.right, video->left, w, width),
              ImageMapScale(unscaled.bottom, video->top, h, height)};
    for (auto& region : regions)
        region->OnSized(video, width, height);
}

CImageMapRegion* CMap::FindRegion(uint16_t x, uint16_t y)
{
    // An area of four zeros sets no limit, so the regions alone decide.
    const bool hasArea = scaled.left || scaled.top || scaled.right || scaled.bottom;
    if (hasArea && !(scaled.left <= x && x <= scaled.right && scaled.top <= y && y <= scaled.bottom))
        return nullptr;
    for (auto& region : regions)
        if (region->IsPointInRegion(x, y))
            return region.get();
    return nullptr;
}

void CMap::Log(const std::string& text)
{
    if (m_logger)
        m_logger->LogInformation("CLICK", text.c_str());
}

int CMap::OnMouseClick(uint16_t x, uint16_t y)
{
    if (!active)
        return 0;
    CImageMapRegion* region = FindRegion(x, y);
    if (!region)
        return 0;
    char where[32];
    snprintf(where, sizeof where, "%u,%u,", unsigned(x), unsigned(y));
    switch (region->action) {
    case kImageMapActionSeek:
        Log(std::string(where) + "SEEK=" + std::to_string(region->seekTime));
        // The seek time itself travels in the pointer argument; it is a number and must not be
        // dereferenced.
        m_renderer->SetProperty(5, reinterpret_cast<unsigned char*>(uintptr_t(region->seekTime)), 0);
        break;
    case kImageMapActionPlayer:
        Log(std::string(where) + "PLAYER=\"" + LoggedURL(region->text) + "\"");
        // The renderer gets the full text, unlike the log, and the pointer is into the region's
        // own string, so it is valid only while the region exists unchanged.
        m_renderer->SetProperty(4, reinterpret_cast<unsigned char*>(const_cast<char*>(region->text.c_str())), 0);
        break;
    case kImageMapActionURL:
        Log(std::string(where) + "URL=\"" + LoggedURL(region->text) + "\"");
        m_renderer->SetProperty(3, reinterpret_cast<unsigned char*>(const_cast<char*>(region->text.c_str())), 0);
        break;
    default:
        break;
    }
    // Reached for an unknown action too: the click counts as a hit although nothing was carried
    // out.
    return 1;
}
