// What a save dialog makes of the name typed: the extension of the type chosen.
#include "platform/FileRequest.h"
#include "tests/common/test_support.h"

using platform::FileRequest;
using testsupport::TempDir;

// Each case gives a filter pattern and the extension expected: the first ';'-separated pattern,
// spaces trimmed, whose part after "*." has no '*', '?' or '[' gives it, so "*.t?t;*.bmp" gives
// "bmp" and "name.txt" gives "".
TEST(FileRequest, ThePatternsFirstConcreteExtension) {
    const struct {
        const char *pattern, *want;
    } cases[] = {
        {"*.o", "o"},
        {"*.png;*.jpg", "png"},
        {" *.bmp ; *.gif", "bmp"},
        {"*.*;*.oif", "oif"},
        {"*.t?t;*.bmp", "bmp"},
        {"*.[ab]", ""},
        {"*.*", ""},
        {"*", ""},
        {"", ""},
        {"*.tar.gz", "tar.gz"},
        {"name.txt", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(platform::filterExtension(c.pattern), c.want);
    }
}

TEST(FileRequest, ANameTypedWithoutItsTypeTakesTheTypeChosen) {
    TempDir dir;
    testsupport::writeFile(dir / "plain", "a file without an extension");
    std::filesystem::create_directories(dir / "folder");
    FileRequest save;
    // Pairs are "description|pattern", and the filter index in the cases below counts them from 1:
    // 1 is "*.oif", 2 is "*.o", 3 is "*.*".
    save.filters = platform::splitFilter("O Intermediate Files (*.oif)|*.oif|Tarvic Sports O "
                                         "Files (*.o)|*.o|All Files|*.*");
    FileRequest bitmap = save;
    bitmap.filters = platform::splitFilter("Bitmap (*.bmp)|*.bmp|All Files|*.*");
    // The default extension is written with its dot; cases below show it used when the chosen
    // pattern gives no extension or the index names no pair.
    bitmap.defaultExtension = ".bmp";
    const struct {
        const char* name;
        const FileRequest& request;
        int filter;
        const char *typed, *want;
    } cases[] = {
        {"the first type", save, 1, "noext", "noext.oif"},
        {"the second type", save, 2, "my", "my.o"},
        {"an extension of its own", save, 2, "my.O", "my.O"},
        {"another type's extension", save, 2, "model.txt", "model.txt"},
        {"a final dot", save, 2, "my.", "my.o"},
        {"a name that starts with a dot", save, 1, ".stadium", ".stadium.oif"},
        {"a type left open", save, 3, "open", "open"},
        {"a type left open, a default", bitmap, 2, "tp00", "tp00.bmp"},
        {"no such pair, a default", bitmap, 7, "tp00", "tp00.bmp"},
        {"no such pair", save, 0, "none", "none"},
        {"a file without an extension", save, 1, "plain", "plain.oif"},
        {"a folder", save, 1, "folder", "folder"},
    };
    // A name with an extension of its own keeps it; "my." becomes "my.o", and a folder stays as
    // typed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::savedName(dir / c.typed, c.request, c.filter), dir / c.want);
    }
    // Working out the name for an existing file leaves its contents unchanged.
    EXPECT_EQ(testsupport::readFile(dir / "plain"), "a file without an extension");
}
