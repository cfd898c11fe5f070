// The X authority file reader: the records read are the file's own bytes, in order, from its
// start; and the cookie is picked from them for a local display, a host and a wildcard.
#include "platform/start/DisplayCheck.h"
#include "tests/fuzz/fuzz_support.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietPlatform();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto records = platform::readXAuthority(bytes);
    // Written back (a big-endian family, then four fields each after its big-endian length)
    // they give the start of the input.
    std::string written;
    const auto put16 = [&](std::size_t value) {
        written += static_cast<char>(value >> 8 & 0xFF);
        written += static_cast<char>(value & 0xFF);
    };
    for (const auto& r : records) {
        put16(r.family);
        for (const std::string* field : {&r.address, &r.number, &r.name, &r.data}) {
            put16(field->size());
            written += *field;
        }
    }
    if (written != bytes.substr(0, written.size()))
        fuzz::finding("the records read are not the bytes of the file");
    // What is left after them holds no whole record (a family, then four fields): the reader
    // stops only at a fault.
    const std::string_view rest = bytes.substr(written.size());
    std::size_t end = 2;
    int fields = 0;
    for (; fields < 4 && end <= rest.size() && rest.size() - end >= 2; ++fields)
        end += 2 + (static_cast<std::size_t>(static_cast<unsigned char>(rest[end])) << 8 |
                    static_cast<unsigned char>(rest[end + 1]));
    if (fields == 4 && end <= rest.size())
        fuzz::finding("a whole record after the last one read was left unread");
    for (const std::uint16_t family :
         {platform::kXFamilyLocal, platform::kXFamilyInternet, platform::kXFamilyWild}) {
        for (const char* number : {"0", "7", ""}) {
            const auto picked = platform::pickXAuthority(records, family, "vm", number);
            if (picked && picked->name != "MIT-MAGIC-COOKIE-1" &&
                picked->name != "XDM-AUTHORIZATION-1")
                fuzz::finding("a cookie of another protocol was picked");
        }
    }
    return 0;
}
