// The library pixvat opens on first use: found symbols, and a clear reason when the library or
// a symbol is missing.
#include "pixvat/cli/LazyLibrary.h"

#include <gtest/gtest.h>
#include <string>
#include <tiffio.h>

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
