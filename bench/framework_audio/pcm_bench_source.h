// 16-bit PCM handed to a mix engine as its 32-bit source, repeating from the start when it runs
// out; eight samples are converted at a time. For the audio benchmarks. Header-only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "framework/audio/mix_engine.h"

class PcmBenchSource final : public CAudioSvcSampleConverter {
public:
    explicit PcmBenchSource(std::vector<int16_t> samples) : m_samples(std::move(samples)) {}
    int32_t ConvertIntoBuffer(int32_t* pBuffer, int32_t count, int64_t) override
    {
        for (int32_t done = 0; done < count;) {
            const auto run = static_cast<int32_t>(std::min<size_t>(count - done, m_samples.size() - m_next));
            const int16_t* from = m_samples.data() + m_next;
            int32_t* to = pBuffer + done;
            int32_t i = 0;
            for (; i + 8 <= run; i += 8) {
                for (int32_t j = 0; j < 8; ++j)
                    to[i + j] = from[i + j] * 65536;
            }
            for (; i < run; ++i)
                to[i] = from[i] * 65536;
            done += run;
            m_next = (m_next + run) % m_samples.size();
        }
        return count;
    }

private:
    std::vector<int16_t> m_samples;
    size_t m_next = 0;
};
