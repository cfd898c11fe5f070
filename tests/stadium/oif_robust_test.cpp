// The OIF reader on truncated and corrupted copies of its fixtures: every call gives either a
// complete model or a message and the empty model, and never reads outside the file.
#include "stadium/OIFFile.h"
#include "tests/common/test_support.h"
#include "tests/stadium/oif_fixtures.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace stadium;

namespace {

// Loads a whole fixture once; each test then copies or cuts it in memory before every read.
std::string fixtureBytes(const std::string& name) {
    return testsupport::readFile(oiftest::fixture(name));
}

// Reads the bytes from an exactly sized heap copy, so that AddressSanitizer sees any read
// past the end.
OIFFile readCopy(const std::string& bytes) {
    // A std::string keeps a terminating zero and possibly spare capacity after its last byte, so a
    // read just past bytes.data() could go unseen; this copy ends at the last byte. For an empty
    // string the view has length zero.
    auto copy = std::make_unique<std::uint8_t[]>(bytes.size());
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    return readOifBytes(binaryOps::ByteView(copy.get(), bytes.size()));
}

// Checks that the counts a model declares match what was loaded: header.partCount against parts,
// and each part's vertexCount and indexCount against its vectors. An ASSERT failure here returns
// from this helper only; the calling test is still marked failed and goes on.
void expectComplete(const OIFFile& model) {
    ASSERT_EQ(model.fileType, "OIF1");
    ASSERT_EQ(model.header.partCount, static_cast<std::int32_t>(model.parts.size()));
    for (const auto& part : model.parts) {
        ASSERT_EQ(part.vertexCount, static_cast<std::int32_t>(part.vertices.size()));
        ASSERT_EQ(part.indexCount, static_cast<std::int32_t>(part.indices.size()));
    }
}

class OifRobust : public testsupport::ScriptedTest {
protected:
    void SetUp() override { ui.lenient = true; }
};

// The trailer fixture is left out: cut inside its trailer it still gives a model, which
// PrefixesIntoTheTrailerStillRead covers.
const char* const kFixtures[] = {"stadium_one_part.oif", "names_and_tags.oif", "merge_tags.oif"};

} // namespace

// Each proper prefix, from zero bytes up to one short of the whole file, must give the empty model
// and exactly one message. The whole file is read last, so a fixture that cannot be read at all
// shows up here instead of passing as a run of refusals.
TEST_F(OifRobust, EveryPrefixIsRefused) {
    for (const char* name : kFixtures) {
        const std::string bytes = fixtureBytes(name);
        ASSERT_FALSE(bytes.empty()) << name;
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            SCOPED_TRACE(testing::Message() << name << " cut to " << n << " bytes");
            ui.messages.clear();
            EXPECT_EQ(readCopy(bytes.substr(0, n)), OIFFile{});
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_EQ(ui.messages[0].title, "VORN Pitchwright");
        }
        expectComplete(readCopy(bytes));
    }
}

TEST_F(OifRobust, PrefixesIntoTheTrailerStillRead) {
    const std::string bytes = fixtureBytes("trailer_long12_5.oif");
    // The last 100 bytes are taken as the trailer: at n = size - 100 it is empty, and each further
    // byte adds one, up to 100 at the full file.
    for (std::size_t n = bytes.size() - 100; n <= bytes.size(); ++n) {
        const OIFFile model = readCopy(bytes.substr(0, n));
        expectComplete(model);
        EXPECT_EQ(model.trailer.size(), n - (bytes.size() - 100));
    }
    // Messages are never cleared in the loop, so this one check covers all 101 reads.
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(OifRobust, CorruptedBytesGiveAModelOrAMessage) {
    // Each byte in turn takes values that hit sign bits, zero counts and huge counts.
    for (const char* name : kFixtures) {
        const std::string good = fixtureBytes(name);
        for (std::size_t i = 0; i < good.size(); ++i) {
            for (const unsigned char value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
                std::string bad = good;
                bad[i] = static_cast<char>(value);
                SCOPED_TRACE(testing::Message() << name << " byte " << i << " = " << int(value));
                ui.messages.clear();
                const OIFFile model = readCopy(bad);
                // A refusal is told apart by its empty fileType, since expectComplete requires
                // "OIF1" of any model that is kept. Either way the progress display must be hidden
                // again after the read.
                if (model.fileType.empty()) {
                    EXPECT_EQ(model, OIFFile{});
                    EXPECT_EQ(ui.messages.size(), 1u);
                } else {
                    expectComplete(model);
                    EXPECT_TRUE(ui.messages.empty());
                }
                EXPECT_FALSE(ui.progressVisible);
            }
        }
    }
}

TEST_F(OifRobust, HugeAndNegativeCounts) {
    const std::string good = fixtureBytes("stadium_one_part.oif");
    const struct {
        const char* name;
        std::size_t offset;
        std::int32_t value;
    } cases[] = {
        {"part count -1", 20, -1},
        {"part count max", 20, 0x7FFFFFFF},
        {"part count min", 20, std::numeric_limits<std::int32_t>::min()},
        {"part count 2", 20, 2},
        {"vertex count -1", 56, -1},
        {"vertex count max", 56, 0x7FFFFFFF},
        {"vertex count just too many", 56, 5},
        {"index count -4", 60, -4},
        {"index count max", 60, 0x7FFFFFFF},
        {"index count just too many", 60, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bad = good;
        // Stores the value little-endian over four bytes, byte b taking bits 8b to 8b+7: -1
        // becomes FF FF FF FF, 0x7FFFFFFF becomes FF FF FF 7F, and 2 becomes 02 00 00 00.
        for (int b = 0; b < 4; ++b)
            bad[c.offset + static_cast<std::size_t>(b)] =
                static_cast<char>(static_cast<std::uint32_t>(c.value) >> (8 * b));
        ui.messages.clear();
        EXPECT_EQ(readCopy(bad), OIFFile{});
        ASSERT_EQ(ui.messages.size(), 1u);
        // Every case, the small values 2 and 5 included, must be refused with this same text and
        // no partial model.
        EXPECT_EQ(ui.messages[0].text, "Invalid OIF file!");
    }
}
