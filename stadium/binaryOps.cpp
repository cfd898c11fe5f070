// Byte-buffer fields, unsigned conversion and whole-file input and output.
#include "stadium/binaryOps.h"

#include "platform/SafeSave.h"
#include "platform/settings/InputFile.h"
#include "stadium/NumberOps.h"

#include <cassert>
#include <cstring>
#include <istream>
#include <system_error>

namespace stadium::binaryOps {

namespace {

// Reads sizeof(T) bytes as a little-endian value. The loop runs from the last byte down, shifting
// each one in, so bytes 0x34 0x12 give 0x1234. The bit pattern is then copied into T, which lets a
// float come through its 32-bit unsigned form.
template <class T>
T load(ByteView buffer, std::size_t offset) {
    assert(offset + sizeof(T) <= buffer.size());
    std::uint8_t b[sizeof(T)];
    std::memcpy(b, buffer.data() + offset, sizeof(T));
    using U = std::make_unsigned_t<std::conditional_t<sizeof(T) == 2, std::int16_t, std::int32_t>>;
    U u = 0;
    for (std::size_t i = sizeof(T); i-- > 0;)
        u = static_cast<U>((u << 8) | b[i]);
    T value;
    std::memcpy(&value, &u, sizeof(T));
    return value;
}

// Writes the value's bit pattern least significant byte first, the reverse of load.
template <class T>
void store(MutableBytes buffer, std::size_t offset, T value) {
    assert(offset + sizeof(T) <= buffer.size());
    using U = std::make_unsigned_t<std::conditional_t<sizeof(T) == 2, std::int16_t, std::int32_t>>;
    U u;
    std::memcpy(&u, &value, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T); ++i)
        buffer[offset + i] = static_cast<std::uint8_t>(u >> (8 * i));
}

} // namespace

std::int16_t getInteger(ByteView buffer, std::size_t offset) {
    return load<std::int16_t>(buffer, offset);
}

std::int32_t getLong(ByteView buffer, std::size_t offset) {
    return load<std::int32_t>(buffer, offset);
}

float getSingle(ByteView buffer, std::size_t offset) {
    return load<float>(buffer, offset);
}

void putInteger(MutableBytes buffer, std::size_t offset, std::int16_t value) {
    store(buffer, offset, value);
}

void putLong(MutableBytes buffer, std::size_t offset, std::int32_t value) {
    store(buffer, offset, value);
}

void putSingle(MutableBytes buffer, std::size_t offset, float value) {
    store(buffer, offset, value);
}

// A maxLength of 0 means the buffer size minus one. Reading stops at the first zero byte, at the
// buffer's end or at maxLength, so a start past the end gives an empty string.
std::string getString(ByteView buffer, std::size_t start, std::size_t maxLength) {
    if (maxLength == 0)
        maxLength = buffer.empty() ? 0 : buffer.size() - 1;
    std::string text;
    for (std::size_t i = start; i < buffer.size() && text.size() < maxLength; ++i) {
        if (buffer[i] == 0)
            break;
        text.push_back(static_cast<char>(buffer[i]));
    }
    return text;
}

// Text longer than the field is cut to fieldLength with no zero. Shorter text gets one zero and
// then blanks to the end of the field, so "ab" in a field of 5 is 'a', 'b', 0, ' ', ' '.
void putString(MutableBytes buffer, std::size_t offset, std::string_view text,
               std::size_t fieldLength) {
    assert(offset + fieldLength <= buffer.size());
    const std::size_t n = text.size() < fieldLength ? text.size() : fieldLength;
    if (n > 0)
        std::memcpy(buffer.data() + offset, text.data(), n);
    if (n < fieldLength) {
        buffer[offset + n] = 0;
        std::memset(buffer.data() + offset + n + 1, ' ', fieldLength - n - 1);
    }
}

// NaN and values outside [0, 2^32) fail the first test. Rounding half to even can still reach
// 2^32: 4294967295.5 rounds to 4294967296, which the second test rejects. Wholes above 2^31 - 1
// wrap to negative, so 3000000000 gives -1294967296.
std::optional<std::int32_t> ulongFromDouble(double value) {
    constexpr double kTwo32 = 4294967296.0;
    if (!(value >= 0.0 && value < kTwo32))
        return std::nullopt;
    const double whole = NumberOps::roundHalfEven(value);
    if (whole >= kTwo32)
        return std::nullopt;
    return static_cast<std::int32_t>(whole <= 2147483647.0 ? whole : whole - kTwo32);
}

// Undoes the wrap in ulongFromDouble by adding 2^32 to a negative value.
double doubleFromULong(std::int32_t value) {
    return value < 0 ? static_cast<double>(value) + 4294967296.0 : static_cast<double>(value);
}

// The position is 1-based, so 1 reads from the first byte. A count of 0 gives an empty buffer
// before the position is checked. A short read gives nullopt.
std::optional<Bytes> readFileBytes(std::istream& file, std::int64_t position, std::size_t count) {
    Bytes bytes;
    if (count == 0)
        return bytes;
    if (position < 1)
        return std::nullopt;
    file.clear();
    file.seekg(position - 1);
    bytes.resize(count);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    if (static_cast<std::size_t>(file.gcount()) != count)
        return std::nullopt;
    return bytes;
}

// tooLarge is set true only when the read failed with an error that isTooLarge recognises.
std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::uintmax_t maxBytes,
                                         bool* tooLarge) {
    std::string bytes;
    std::string error;
    const bool read = platform::readInputFile(path, bytes, &error, maxBytes);
    if (tooLarge)
        *tooLarge = !read && platform::isTooLarge(error);
    if (!read)
        return std::nullopt;
    return bytes;
}

// Success is an empty error text from saveFileContents.
bool writeBytesToFile(ByteView buffer, const std::filesystem::path& path) {
    return platform::saveFileContents(
               path, std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size()))
        .empty();
}

} // namespace stadium::binaryOps
