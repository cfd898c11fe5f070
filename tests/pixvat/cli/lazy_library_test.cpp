// The libraries pixvat opens on first use: found symbols, and a clear reason when the library
// or a symbol is missing; the calls passed on to them, and the one error line without them.
#include "pixvat/cli/LazyLibrary.h"
#include "pixvat/cli/on_demand.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <tiffio.h>
#include <vector>

using pixvat::LazyLibrary;

TEST(LazyLibrary, FindsTheLibrarysOwnFunctions) {
    LazyLibrary tiff("libtiff.so.6");
    EXPECT_TRUE(tiff.Failure().empty());
    const auto version = reinterpret_cast<const char* (*)()>(tiff.Symbol("TIFFGetVersion"));
    ASSERT_NE(version, nullptr) << tiff.Failure();
    EXPECT_EQ(std::string(version()), std::string(TIFFGetVersion()));
    EXPECT_NE(tiff.Symbol("TIFFVSetField"), nullptr);
    EXPECT_TRUE(tiff.Failure().empty());

    EXPECT_EQ(tiff.Symbol("TIFFNoSuchFunction"), nullptr);
    EXPECT_NE(tiff.Failure().find("TIFFNoSuchFunction"), std::string::npos) << tiff.Failure();
    // A missing symbol leaves the library usable.
    EXPECT_NE(tiff.Symbol("TIFFGetVersion"), nullptr);
}

TEST(LazyLibrary, AMissingLibrarySaysWhichAndWhy) {
    LazyLibrary missing("libpixvat-missing-test.so.0");
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        EXPECT_EQ(missing.Symbol("TIFFGetVersion"), nullptr);
        EXPECT_NE(missing.Failure().find("libpixvat-missing-test.so.0"), std::string::npos)
            << missing.Failure();
        EXPECT_NE(missing.Failure().find("No such file"), std::string::npos) << missing.Failure();
    }
}

namespace {

// A table of one libtiff function in a library that is not there, as the program's stand-ins
// would have it where libtiff were missing.
#define PV_TEST_CALLS(X) X(TIFFGetVersion)
PV_ON_DEMAND_TABLE(MissingCalls, "libpixvat-missing-test.so.0", "TIFF", PV_TEST_CALLS);
PV_ON_DEMAND_TABLE(PresentCalls, "libtiff.so.6", "TIFF", PV_TEST_CALLS);

} // namespace

TEST(OnDemand, ForwardsToTheLibrarysOwnFunction) {
    const char* version = pixvat::ondemand::Forward<&PresentCalls::TIFFGetVersion>();
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::string(version), std::string(TIFFGetVersion()));
}

// The first call into a library that cannot be loaded ends the run with one line saying which
// and why, through pixvat's error report; a report that returns leaves the call failed.
TEST(OnDemand, AMissingLibraryEndsTheRunWithOneClearLine) {
    EXPECT_EXIT(pixvat::ondemand::Forward<&MissingCalls::TIFFGetVersion>(),
                testing::ExitedWithCode(255),
                "^TIFF: Can not load the TIFF library \\(libpixvat-missing-test\\.so\\.0: "
                "cannot open shared object file: No such file or directory\\)\n$");

    std::vector<std::string> reports;
    static std::vector<std::string>* noted = nullptr;
    noted = &reports;
    const auto saved = pixvat::PvErrorHook;
    pixvat::PvErrorHook = [](const char* context, const char* format, std::va_list args) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        noted->push_back(std::string(context) + ": " + text);
    };
    EXPECT_EQ(pixvat::ondemand::Forward<&MissingCalls::TIFFGetVersion>(), nullptr);
    EXPECT_EQ(pixvat::ondemand::Forward<&MissingCalls::TIFFGetVersion>(), nullptr);
    pixvat::PvErrorHook = saved;
    EXPECT_EQ(reports.size(), 1u);
}
