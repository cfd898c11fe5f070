// The options dialog's table over config.ini: load, apply and the number forms.
#include "pitchwright/model/optionsOps.h"
#include "stadium/NumberOps.h"
#include "tests/common/test_support.h"

#include <clocale>

using namespace pitchwright;

TEST(Options, FreshInstallationWritesFourteenZeros) {
    testsupport::TempDir dir;
    // ProgramHome points the program's home at the temporary folder for this scope, so config.ini
    // is read and written there.
    testsupport::ProgramHome home(dir.path());
    std::vector<std::string> order;
    // loadOptions fills order with the option names in table order: 14 names, from previews to
    // zoomamount.
    const auto values = optionsOps::loadOptions(&order);
    ASSERT_EQ(order.size(), 14u);
    EXPECT_EQ(order.front(), "previews");
    EXPECT_EQ(order.back(), "zoomamount");
    for (const auto& [name, value] : values)
        EXPECT_EQ(value, "0") << name;
    optionsOps::applyOptions(values);
    const std::string ini = testsupport::readFile(dir / "config.ini");
    for (const auto& c : optionsOps::optionControls())
        EXPECT_NE(ini.find(std::string(c.key) + "=0"), std::string::npos) << c.key;
}

TEST(Options, NumbersByTheLeadingNumberRule) {
    const struct {
        const char* typed;
        const char* stored;
    } cases[] = {{"260.00", "260"}, {"1 2", "12"},     {"&H10", "16"},   {"12abc", "12"},
                 {"", "0"},         {"2.5", "2.5"},    {"-0", "0"},      {"1D3", "1000"},
                 {"0.1", "0.1"},    {"1e20", "1E+20"}, {"1e-5", "1E-05"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(optionsOps::optionNumberText(c.typed), c.stored);
    }
    // The stored text keeps "." whatever the locale of the process.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        EXPECT_EQ(optionsOps::optionNumberText("2.5"), "2.5");
        std::setlocale(LC_NUMERIC, "C");
    }
}

TEST(Options, ApplyWritesEveryKeyAndSwitchesThePerspectiveAfterItsKey) {
    testsupport::TempDir dir;
    testsupport::ProgramHome home(dir.path());
    // Ini keys differ from option names: ZoomAmount is zoomamount and PerspectiveTex is
    // viewtextures, and 150.00 loads as 150.
    testsupport::writeFile(dir / "config.ini", "[Previews]\nZoomAmount=150.00\nPerspectiveTex=1\n");
    auto values = optionsOps::loadOptions();
    EXPECT_EQ(values["zoomamount"], "150");
    EXPECT_EQ(values["viewtextures"], "1");
    values["viewtextures"] = std::string("0");
    values["homecrowd"] = std::string("1");
    std::string seen;
    // The callback reads the ini partway through applying: PerspectiveTex is already 0 while
    // OIFEditor is not yet written.
    optionsOps::applyOptions(values, [&] { seen = testsupport::readFile(dir / "config.ini"); });
    EXPECT_NE(seen.find("PerspectiveTex=0"), std::string::npos);
    EXPECT_EQ(seen.find("OIFEditor"), std::string::npos); // written after the switch
    const auto after = optionsOps::loadOptions();
    EXPECT_EQ(after.at("homecrowd"), "1");
    EXPECT_EQ(after.at("zoomamount"), "150");
}
