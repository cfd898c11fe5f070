// Skarp's manual page names the preview's temporary atlas picture as the program makes it: the
// folder, from the variables the page names, and the file name.
#include "skarp/SkarpCommands.h"
#include "tests/common/test_support.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string pageText() {
    std::ifstream in(testsupport::sourceDir() / "packaging" / "man" / "skarp.1");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The FILES entry of the temporary picture: its ".I $VARIABLE/NAME" line split, and the text
/// below it up to the next entry.
struct PictureEntry {
    std::string variable, name, text;
};

std::optional<PictureEntry> pictureEntry(const std::string& page) {
    std::istringstream lines(page);
    std::optional<PictureEntry> entry;
    for (std::string line; std::getline(lines, line);) {
        if (entry &&
            (line.starts_with(".TP") || line.starts_with(".PP") || line.starts_with(".SH")))
            break;
        if (entry) {
            entry->text += line + " ";
        } else if (line.starts_with(".I $") && line.find("skarptex") != std::string::npos) {
            const auto slash = line.find('/');
            if (slash == std::string::npos)
                return std::nullopt;
            entry = PictureEntry{line.substr(4, slash - 4), line.substr(slash + 1), {}};
        }
    }
    return entry;
}

/// Whether `name` is `pattern` with each X of its "XXXXXX" run replaced by one character.
bool madeFrom(const std::string& name, const std::string& pattern) {
    const auto run = pattern.find("XXXXXX");
    if (run == std::string::npos || name.size() != pattern.size())
        return name == pattern;
    return name.compare(0, run, pattern, 0, run) == 0 &&
           name.compare(run + 6, std::string::npos, pattern, run + 6) == 0;
}

} // namespace

TEST(SkarpManualPage, NamesThePreviewPictureWhereThePreviewMakesIt) {
    const auto entry = pictureEntry(pageText());
    ASSERT_TRUE(entry) << "no FILES entry \".I $VARIABLE/skarptex...\" in skarp.1";
    testsupport::TempDir dir;
    const std::filesystem::path tmp = "/tmp";
    // The folder variables the page names, each set alone; then none, for the page's default.
    std::vector<std::optional<std::string>> named = {entry->variable};
    for (const char* other : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        if (other != entry->variable &&
            entry->text.find(std::string("\\fB") + other + "\\fR") != std::string::npos)
            named.push_back(other);
    }
    named.push_back(std::nullopt);
    for (const auto& variable : named) {
        SCOPED_TRACE(variable.value_or("none set"));
        std::vector<std::unique_ptr<testsupport::EnvValue>> env;
        for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"})
            env.push_back(std::make_unique<testsupport::EnvValue>(
                name,
                variable == name ? std::optional<std::string>(dir.path().string()) : std::nullopt));
        const auto made = skarp::makePreviewTexturePath();
        ASSERT_FALSE(made.empty());
        std::filesystem::remove(made);
        EXPECT_EQ(made.parent_path(), variable ? dir.path() : tmp);
        EXPECT_TRUE(madeFrom(made.filename().string(), entry->name))
            << made << " is not named as the page has it: " << entry->name;
        if (!variable) {
            EXPECT_NE(entry->text.find("\\fI/tmp\\fR"), std::string::npos)
                << "the page does not name the folder taken when no variable is set";
        }
    }
}
