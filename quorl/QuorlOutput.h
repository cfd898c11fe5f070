// The output routine every Quorl component shares: messages go to the installed callback, or
// to a message box when no callback is set.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace quorl {

/// Receives a component's messages: the text and an error flag (0 information, 1 errors and
/// warnings).
using OutputCallback = std::function<void(const char* text, int error)>;

/// Size of the fixed buffers messages are formatted into, the terminating NUL included.
inline constexpr std::size_t kMessageSize = 1024;
/// Size of the buffers names are read into, the terminating NUL included.
inline constexpr std::size_t kNameSize = 1024;

/// printf-style formatting into at most kMessageSize - 1 characters; longer text is cut.
std::string FormatMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Base of every component that reports through an output callback.
class QuorlOutput {
public:
    virtual ~QuorlOutput() = default;

    /// Passes a message to the callback, or shows it in a message box titled "Quorl" with an OK
    /// button and no icon when no callback is set. A null text is ignored.
    void Output(const char* text, int error) const;
    void Output(const std::string& text, int error) const { Output(text.c_str(), error); }

protected:
    /// Stores the callback and announces "Output from NAME rerooted to this output" (flag 0).
    void Reroute(OutputCallback callback, const char* name);

private:
    OutputCallback m_output;
};

} // namespace quorl
