// Lets window events run during long model work without slowing the work down.
#pragma once

#include "platform/Platform.h"

#include <chrono>

namespace stadium {

/// Call once per step of a long loop: pumps the platform's events on the first call and then at
/// most every 15 ms, which keeps the windows responsive at a negligible cost per step.
class EventPump {
public:
    void operator()() {
        const auto now = std::chrono::steady_clock::now();
        if (m_first || now - m_last >= std::chrono::milliseconds(15)) {
            m_first = false;
            m_last = now;
            platform::current().pumpEvents();
        }
    }

private:
    bool m_first = true;
    std::chrono::steady_clock::time_point m_last;
};

} // namespace stadium
