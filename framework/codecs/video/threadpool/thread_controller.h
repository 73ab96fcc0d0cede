// One worker of the decoding pool: its thread, its state (idle, assigned, header done,
// stopping) under its event, the decoder clone it runs and the growths it hands to the
// pictures it decodes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/codecs/video/threadpool/growth.h"
#include "framework/codecs/video/threadpool/pthread_layer.h"

namespace threadpool {

class CThreadController;

// The decoder side of the pool: a prototype is cloned once per worker; requests and results
// pass between the main thread's relay and the workers through Update.
class IDecoder {
public:
    enum eUpdateType {
        // From the main thread's relay, before the worker starts.
        kFromMain = 0,
        // From the previous worker, once it processed its picture header.
        kFromPrevious = 1,
        // From a worker back to the relay, when its result is collected.
        kToMain = 2,
    };

    virtual ~IDecoder() = default;
    virtual IDecoder* Clone() = 0;
    virtual bool Update(IDecoder* source, eUpdateType type) = 0;
    virtual bool Decode() = 0;
    virtual bool Flush() = 0;
    virtual bool Attach(CThreadController* controller) = 0;
};

enum eThreadState : uint32_t {
    idle = 0,
    assigned = 1,
    headerDone = 2,
    stopping = 3,
};

inline constexpr uint32_t kControllerGrowths = 1000;
inline constexpr uint64_t kStateWaitMicroseconds = 500000000;

class CThreadController {
public:
    // The growths and the event are made here; valid() says whether they all could be.
    explicit CThreadController(uint32_t growthCount = kControllerGrowths);
    virtual ~CThreadController();
    CThreadController(const CThreadController&) = delete;
    CThreadController& operator=(const CThreadController&) = delete;

    bool valid() const;
    virtual bool StartThread();
    virtual bool StopThread();
    // Waits until the state equals (negate: differs from) state, or a stop was asked; 1.
    virtual int WaitState(eThreadState state, bool negate);
    virtual void SetState(eThreadState state);
    // The first growth not in use, now marked in use; null when all are taken.
    virtual CGrowth* AssignGrowth();

    eThreadState state();
    bool stopRequested();
    pthread_t threadId() const { return m_thread ? m_thread->GetId() : pthread_t{}; }

    // The clone this worker runs (owned).
    std::unique_ptr<IDecoder> decoder;

private:
    friend class CStateChecker;
    static void* run(void* self);

    uint32_t m_growthCount;
    eThreadState m_state = idle;
    std::unique_ptr<CPTThread> m_thread;
    std::unique_ptr<CPTCondEvent> m_event;
    std::vector<std::unique_ptr<CGrowth>> m_growths;
    bool m_stopRequested = false;
};

// True when a stop was asked or the controller's state equals (negate: differs from) state;
// SetTrue stores the state (stopping also records the stop request).
class CStateChecker : public ICondition {
public:
    CStateChecker(CThreadController& controller, eThreadState state, bool negate)
        : m_controller(controller), m_state(state), m_negate(negate)
    {
    }
    bool IsTrue() override
    {
        if (m_controller.m_stopRequested) {
            return true;
        }
        return m_negate ? m_controller.m_state != m_state : m_controller.m_state == m_state;
    }
    void SetTrue() override
    {
        m_controller.m_state = m_state;
        if (m_state == stopping) {
            m_controller.m_stopRequested = true;
        }
    }

private:
    CThreadController& m_controller;
    eThreadState m_state;
    bool m_negate;
};

}  // namespace threadpool
