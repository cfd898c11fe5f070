// The X authority file reader on cut and corrupt copies of a file xauth wrote: it gives the
// whole records before the fault, each made of the file's own bytes, and never reads past them.
#include "platform/start/DisplayCheck.h"
#include "tests/common/test_support.h"
#include "tests/platform/x_server_stand_in.h"

#include <string>
#include <vector>

namespace {

/// The records as the bytes of a file again (written by the test's own writer).
std::string written(const std::vector<platform::XAuthority>& records) {
    std::vector<testsupport::XAuthorityRecord> again;
    for (const auto& r : records)
        again.push_back({r.family, r.address, r.number, r.name, r.data});
    return testsupport::xAuthorityBytes(again);
}

TEST(DisplayCheckRobust, CutAndCorruptXAuthorityFilesGiveTheWholeRecordsBeforeTheFault) {
    const std::string bytes =
        testsupport::readFile(testsupport::testDataDir() / "platform" / "three_records.xauth");
    const auto all = platform::readXAuthority(bytes);
    ASSERT_EQ(all.size(), 3u);
    ASSERT_EQ(written(all), bytes);
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        SCOPED_TRACE(size);
        const auto records = platform::readXAuthority(bytes.substr(0, size));
        ASSERT_LT(records.size(), all.size());
        // As many as end within the cut, the last of them whole.
        const std::string read = written(records);
        EXPECT_EQ(read, bytes.substr(0, read.size()));
        EXPECT_GT(
            written({all.begin(), all.begin() + static_cast<long>(records.size()) + 1}).size(),
            size);
    }
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        for (const unsigned char flip : {0x01, 0x80, 0xFF}) {
            SCOPED_TRACE(std::to_string(at) + " ^ " + std::to_string(flip));
            std::string corrupt = bytes;
            corrupt[at] = static_cast<char>(corrupt[at] ^ flip);
            const std::string read = written(platform::readXAuthority(corrupt));
            EXPECT_EQ(read, corrupt.substr(0, read.size()));
        }
    }
}

} // namespace
