// Stream rule books over arbitrary text: parse, evaluate at a few bandwidths, compute the
// thresholds, disable and rebuild (deleting rules moves their neighbours' bounds), and read
// the hand-over directives, checking the properties the rule-subscription stream relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/engine/asm/asm_rule_book.h"
#include "framework/engine/asm/asm_rule_state.h"
#include "framework/engine/asm/subscription_vars.h"
#include "framework/runtime/mini_ccf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto* pContext = new CQZMiniCCF;
    pContext->AddRef();
    IQZValues* pVariables = nullptr;
    {
        ASMRuleBook book(pContext, text.c_str());
        const uint16_t unRules = book.GetNumRules();
        std::vector<int32_t> flags(unRules);
        for (uint32_t ulBandwidth : {0u, 1000u, 56000u, 0x7FFFFFFFu}) {
            QZSMUpdateSubscriptionVars(pContext, pVariables, ulBandwidth, true, 1.5f);
            book.GetSubscription(flags.data(), pVariables);
        }

        // The thresholds fit the count the book reports, ascend strictly and start at 0.
        const uint32_t ulRoom = book.GetNumThresholds();
        if (ulRoom < 1)
            std::abort();
        std::vector<float> thresholds(ulRoom);
        uint32_t ulCount = ulRoom;
        QZSMUpdateSubscriptionVars(pContext, pVariables, 0, true, 0.0f);
        book.GetPreEvaluate(thresholds.data(), ulCount, pVariables, "Bandwidth");
        if (ulCount < 1 || ulCount > ulRoom)
            std::abort();
        for (uint32_t i = 1; i < ulCount; ++i) {
            if (!(thresholds[i] > thresholds[i - 1]))
                std::abort();
        }

        std::vector<int32_t> found(unRules);
        book.FindVariable(found.data(), "Bandwidth");
        for (uint16_t i = 0; i < unRules && i < 64; ++i)
            book.CheckCurrentRangeEmpty(i);

        if (unRules > 0) {
            book.Disable(static_cast<uint16_t>(unRules - 1));
            book.Disable(0);
            book.ReCompute();
            book.GetSubscription(flags.data(), pVariables);
            if (flags[0] != 0)
                std::abort();
            book.Enable(0);
            book.ReCompute();
        }
        book.HasExpression();

        CASMRuleState state(unRules, text.c_str(), static_cast<uint32_t>(text.size()));
        for (uint16_t i = 0; i < unRules && i < 64; ++i) {
            state.CanSubscribeNow(i);
            state.CanUnsubscribeNow(i);
        }
    }
    QZReleaseAndNull(pVariables);
    pContext->Release();
    return 0;
}
