// The system's lock table as the holder of a lock is read from it: any text is read without
// harm, and a holder named is a process id above 0 of a line that locks the file asked for.
#include "platform/folder/LockHolder.h"
#include "tests/fuzz/fuzz_support.h"

#include <string>
#include <string_view>
#include <tuple>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view table(reinterpret_cast<const char*>(data), size);
    // The file of the seeds' first line, and one no table names.
    for (const auto& [major, minor, inode] :
         {std::tuple{0xfeu, 0x00u, 247066ull}, std::tuple{0u, 0u, 0ull}}) {
        const auto holder = platform::lockHolderIn(table, major, minor, inode);
        if (holder && *holder <= 0)
            fuzz::finding("a holder that is no process id");
        if (holder && table.find(std::to_string(*holder)) == std::string_view::npos)
            fuzz::finding("a holder that the table does not name");
    }
    return 0;
}
