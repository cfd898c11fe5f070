// Robustness of the FSH directory, the Lightwave import and the DesignWorkshop import:
// truncated and corrupted copies of their fixtures never crash or read out of bounds, and each
// call either fails with its message or completes.
#include "quorl/DesignWorkshopFilter.h"
#include "quorl/FSHfile.h"
#include "quorl/LightwaveFilter.h"
#include "quorl/RavTools.h"
#include "tests/quorl/quorl_test_support.h"

#include <gtest/gtest.h>

using quorltest::fixture;
using quorltest::Log;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

/// Every prefix of the bytes, then copies with one byte changed at a time.
template <class Check>
void forEachDamagedCopy(const std::string& bytes, Check check) {
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        SCOPED_TRACE("cut to " + std::to_string(size));
        check(bytes.substr(0, size));
    }
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        for (const unsigned char value : {0x00, 0x7F, 0x80, 0xFF}) {
            SCOPED_TRACE("byte " + std::to_string(at) + " = " + std::to_string(value));
            std::string copy = bytes;
            copy[at] = static_cast<char>(value);
            check(copy);
        }
    }
}

TEST(QuorlReadersRobust, FshDirectoryAndTplLayout) {
    TempDir dir;
    const auto path = dir / "case.fsh";
    for (const char* name : {"abc.fsh", "ten.fsh", "too_large.fsh"}) {
        SCOPED_TRACE(name);
        forEachDamagedCopy(readFile(fixture(name)), [&](const std::string& bytes) {
            writeFile(path, bytes);
            Log log;
            quorl::FSHfile fsh;
            fsh.SetOutput(log.callback());
            log.lines.clear();
            if (!fsh.Read(path.string())) {
                ASSERT_EQ(log.lines.size(), 1u);
                EXPECT_TRUE(fsh.entries.empty());
                return;
            }
            ASSERT_LE(16 + 8 * fsh.entries.size(), bytes.size());
            quorl::RavTools tools;
            tools.SetOutput(log.callback());
            tools.SetImagePicker([](quorl::ImageSelection& s) {
                s.chosen.assign(s.entryNames.size(), 1);
                s.entryCount = static_cast<int>(s.chosen.size());
                return true;
            });
            tools.CreateTpl(&fsh);
        });
    }
}

TEST(QuorlReadersRobust, LightwaveImport) {
    TempDir dir;
    const auto path = dir / "case.lwo";
    std::vector<std::string> inputs;
    for (const char* name : {"triangle_first.lwo", "point_past_end.lwo"})
        inputs.push_back(readFile(fixture(name)));
    Log log;
    quorl::RAVfile rav;
    rav.SetOutput(log.callback());
    ASSERT_TRUE(rav.Read(fixture("q7.rav").string()));
    for (const std::string& input : inputs) {
        forEachDamagedCopy(input, [&](const std::string& bytes) {
            writeFile(path, bytes);
            quorl::LightwaveFilter filter;
            filter.SetOutput(log.callback());
            const bool ok = filter.Import(path.string(), &rav);
            EXPECT_EQ(ok, bytes.size() >= 12 && bytes.compare(0, 4, "FORM") == 0);
            ASSERT_EQ(filter.points.size(), static_cast<std::size_t>(filter.pointCount));
            ASSERT_EQ(rav.objects.size(), 5u);
            for (const auto& o : rav.objects)
                ASSERT_EQ(o.vertices.size(), 4u);
        });
    }
    // Third-party samples, cut at every 7th byte.
    const std::filesystem::path samples = "/usr/share/assimp/models/LWO/LWOB";
    if (!std::filesystem::is_directory(samples))
        return;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(samples)) {
        if (entry.path().extension() != ".lwo")
            continue;
        const std::string bytes = readFile(entry.path());
        for (std::size_t size = 0; size < bytes.size(); size += 7) {
            writeFile(path, bytes.substr(0, size));
            quorl::LightwaveFilter filter;
            filter.SetOutput(log.callback());
            filter.Import(path.string(), &rav);
        }
    }
}

TEST(QuorlReadersRobust, DesignWorkshopImport) {
    TempDir dir;
    const auto path = dir / "case.dw";
    const std::string text = readFile(fixture("q7.dw"));
    // The header is never read back: damage the material list and the polylines.
    const std::size_t from = text.find("numMaterials:");
    Log log;
    quorl::RAVfile rav;
    rav.SetOutput(log.callback());
    ASSERT_TRUE(rav.Read(fixture("q7.rav").string()));
    quorl::DesignWorkshopFilter filter;
    filter.SetOutput(log.callback());
    forEachDamagedCopy(text.substr(from), [&](const std::string& tail) {
        writeFile(path, text.substr(0, from) + tail);
        log.lines.clear();
        const bool ok = filter.Import(path.string(), &rav);
        if (!ok) {
            EXPECT_EQ(log.lines.back().first, "Fatal error - aborting");
        }
        for (const auto& o : rav.objects)
            ASSERT_EQ(o.vertices.size(), 4u);
    });
}

} // namespace
