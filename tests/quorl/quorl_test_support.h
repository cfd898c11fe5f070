// Helpers of Quorl's tests: capturing component output and working on copies of fixtures.
#pragma once

#include "quorl/QuorlOutput.h"
#include "quorl/RAVfile.h"
#include "tests/common/test_support.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace quorltest {

/// Collects what a component outputs, as (text, error flag) pairs.
struct Log {
    std::vector<std::pair<std::string, int>> lines;
    quorl::OutputCallback callback() {
        return [this](const char* text, int error) { lines.emplace_back(text, error); };
    }
    /// The texts only, in order.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& l : lines)
            out.push_back(l.first);
        return out;
    }
};

inline std::filesystem::path fixture(const std::string& name) {
    return testsupport::testDataDir() / "quorl" / name;
}

/// Copies a fixture into the folder and returns the copy's path as text.
inline std::string copyFixture(const testsupport::TempDir& dir, const std::string& name) {
    const auto target = dir / name;
    std::filesystem::copy_file(fixture(name), target,
                               std::filesystem::copy_options::overwrite_existing);
    return target.string();
}

/// A copy of a fixture in a temporary folder, read into a RAV file whose output is logged (the
/// announcement already cleared).
struct LoadedCopy {
    explicit LoadedCopy(const std::string& name) : path(copyFixture(dir, name)) {
        rav.SetOutput(log.callback());
        EXPECT_TRUE(rav.Read(path));
        log.lines.clear();
    }
    testsupport::TempDir dir;
    std::string path;
    Log log;
    quorl::RAVfile rav;
};

/// Runs the batch tool with the arguments.
inline testsupport::RunResult coretool(const std::vector<std::string>& args) {
    return testsupport::runProgram(testsupport::binDir() / "coretool", args);
}

inline std::int32_t le32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int b = 3; b >= 0; --b)
        v = v << 8 | static_cast<unsigned char>(bytes.at(at + b));
    return static_cast<std::int32_t>(v);
}

inline float leFloat(const std::string& bytes, std::size_t at) {
    const std::int32_t bits = le32(bytes, at);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace quorltest
