// The access ACL as the file system hands it over (the value of "system.posix_acl_access"):
// whatever the bytes, reading them is safe, and an ACL read back from what it is written as is
// the same ACL.
#include "platform/save/Permissions.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietPlatform();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto access = platform::save::accessOfAcl(bytes, 07000);
    if (!access)
        return 0;
    if (access->owner > 7 || access->group > 7 || access->other > 7 || access->special != 07000)
        fuzz::finding("an ACL entry reads as more than rwx");
    const std::string written = platform::save::aclOf(*access);
    const auto again = platform::save::accessOfAcl(written, 07000);
    if (!again)
        fuzz::finding("an ACL as written does not read back");
    // Written, the named entries are in the system's order.
    std::sort(access->users.begin(), access->users.end());
    std::sort(access->groups.begin(), access->groups.end());
    if (*again != *access)
        fuzz::finding("an ACL reads back other than it was written");
    return 0;
}
