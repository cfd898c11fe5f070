// The output routine every Quorl component shares.
#include "quorl/QuorlOutput.h"

#include "platform/Platform.h"

#include <cstdarg>
#include <cstdio>

namespace quorl {

std::string FormatMessage(const char* format, ...) {
    char buffer[kMessageSize];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts a longer result to kMessageSize - 1 characters. A negative count means an
    // encoding failure, which gives an empty string.
    const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (written < 0)
        return {};
    return buffer;
}

void QuorlOutput::Output(const char* text, int error) const {
    if (!text)
        return;
    if (m_output) {
        m_output(text, error);
        return;
    }
    // Without a callback, every message, error or not, opens a message box with an OK button.
    platform::current().messageBox("Quorl", text, platform::Icon::None, platform::Buttons::Ok);
}

void QuorlOutput::Reroute(OutputCallback callback, const char* name) {
    m_output = std::move(callback);
    // The announcement goes through the new callback.
    Output(FormatMessage("Output from %s rerooted to this output", name), 0);
}

} // namespace quorl
