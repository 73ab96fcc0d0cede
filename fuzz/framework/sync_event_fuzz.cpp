// The event renderer's parsers over arbitrary bytes: event packet records decoded with an
// offset taken from the input, the "&&target&&url" split and the renderer-event form with its
// escapes over the record's text, and the advertisement schedule over the whole input; then
// the records go through the event and advertisement sub-renderers with time syncs and a seek.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/formats/kaldor/sync_ad.h"
#include "framework/formats/kaldor/sync_mm.h"
#include "framework/formats/kaldor/sync_renderer_test_fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int32_t lOffset = int32_t(int8_t(data[0])) * 100;
    const uint8_t* pRecords = data + 1;
    const uint32_t ulLength = uint32_t(size - 1);

    CSyncMMEvent event(nullptr);
    event.OnPacket(pRecords, ulLength, lOffset);
    event.IsEventOver(event.GetStartTime());
    const std::string text(reinterpret_cast<const char*>(pRecords), ulLength);
    std::string url;
    std::string target;
    SyncParseURL(text, url, target);
    std::string name;
    std::vector<std::pair<std::string, std::string>> pairs;
    SyncParseEventString(url, name, pairs);
    SyncParseEventString("tq-event:" + text, name, pairs);
    SyncParseAdSchedule(text);

    SyncRendererHarness events;
    events.Start("application/x-qj-tallivo");
    // The input as a run of records, each preceded by its 16-bit length.
    for (uint32_t at = 0; at + 2 <= ulLength;) {
        const uint32_t n = std::min<uint32_t>((uint32_t(pRecords[at]) << 8) | pRecords[at + 1], ulLength - at - 2);
        events.Packet(std::vector<uint8_t>(pRecords + at + 2, pRecords + at + 2 + n), lOffset);
        at += 2 + n;
    }
    events.Packet(std::vector<uint8_t>(pRecords, pRecords + ulLength), lOffset);
    for (uint32_t t = 0; t <= 6000; t += 500)
        events.Sync(t);
    events.renderer->OnPreSeek(6000, 1000);
    events.renderer->OnPostSeek(6000, 1000);
    events.Sync(1000);

    SyncRendererHarness ads;
    ads.Start("application/x-qj-vendra", {}, text);
    for (uint32_t t = 0; t <= 20000; t += 1000)
        ads.Sync(t);
    return 0;
}
