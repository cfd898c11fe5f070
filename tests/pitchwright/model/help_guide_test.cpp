// The user guide behind the Help commands: its pages and pictures hang together without the
// network, its pictures are those the screenshot tools take, its Next links lead through every
// page, the build copies it into the program folder, and a document that cannot be shown is
// told with the file's name.
#include "pitchwright/model/menuOps.h"
#include "platform/settings/ProgramFolder.h"
#include "tests/common/test_support.h"
#include "tests/tools/guide_pictures.h"

#include <chrono>
#include <functional>
#include <regex>
#include <set>

using namespace pitchwright;
namespace fs = std::filesystem;
using Message = platform::ScriptedPlatform::Message;

namespace {

const fs::path kGuide = testsupport::sourceDir() / "pitchwright" / "help";

// The pages the windows open: Help > Contents... and the Help buttons.
const char* const kTopics[] = {
    "index.html",          "crowdwizard.html",          "ravconvertor.html",
    "lightingwizard.html", "transformationwizard.html", "stadiumimporter.html"};

// Every href and src of a page, as written.
std::vector<std::string> references(const std::string& page) {
    static const std::regex kAttribute(R"re(\b(?:href|src)\s*=\s*"([^"]*)")re");
    std::vector<std::string> found;
    for (std::sregex_iterator it(page.begin(), page.end(), kAttribute), end; it != end; ++it)
        found.push_back((*it)[1].str());
    return found;
}

// The guide's files, relative to its folder.
std::set<std::string> guideFiles(const fs::path& guide) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(guide)) {
        if (entry.is_regular_file())
            files.insert(entry.path().lexically_relative(guide).generic_string());
    }
    return files;
}

} // namespace

// Each reference names a file of the guide by a relative path (no address, nothing outside the
// folder), and every page, picture and style sheet is reached from the Contents page.
TEST(HelpGuide, EveryLinkAndPictureIsAFileOfTheGuide) {
    const auto files = guideFiles(kGuide);
    ASSERT_TRUE(files.count("index.html"));
    std::set<std::string> reached{"index.html"};
    std::vector<std::string> toRead{"index.html"};
    while (!toRead.empty()) {
        const std::string page = toRead.back();
        toRead.pop_back();
        const std::string text = testsupport::readFile(kGuide / page);
        EXPECT_NE(text.find("<title>"), std::string::npos) << page;
        for (std::string ref : references(text)) {
            SCOPED_TRACE(page + ": " + ref);
            EXPECT_EQ(ref.find(':'), std::string::npos) << "an address, not a file of the guide";
            EXPECT_FALSE(ref.empty() || ref[0] == '/' || ref[0] == '#');
            ref = ref.substr(0, ref.find('#'));
            const auto target =
                (fs::path(page).parent_path() / ref).lexically_normal().generic_string();
            ASSERT_TRUE(files.count(target)) << "no such file in the guide";
            if (reached.insert(target).second && target.ends_with(".html"))
                toRead.push_back(target);
        }
    }
    EXPECT_EQ(reached, files) << "files of the guide that no page reaches";
    for (const char* topic : kTopics)
        EXPECT_TRUE(files.count(topic)) << topic;
}

// The guide's pictures are real pictures: PNG files of a size a page loads quickly.
TEST(HelpGuide, PicturesArePngFilesOfModestSize) {
    int pictures = 0;
    for (const auto& name : guideFiles(kGuide)) {
        if (!name.starts_with("images/"))
            continue;
        SCOPED_TRACE(name);
        ++pictures;
        EXPECT_TRUE(name.ends_with(".png"));
        const std::string bytes = testsupport::readFile(kGuide / name);
        EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        EXPECT_LT(bytes.size(), 150u * 1024);
    }
    EXPECT_GT(pictures, 0);
}

// The pictures the pages show are exactly those scripts/screenshots takes (the list of
// tests/tools/guide_pictures.h), and the guide's images/ holds those and nothing else.
TEST(HelpGuide, PicturesAreExactlyThoseTheScreenshotsTake) {
    std::set<std::string> listed;
    for (const auto& picture : guidepictures::kPictures)
        EXPECT_TRUE(listed.insert("images/" + std::string(picture.name) + ".png").second)
            << picture.name << " is listed twice";
    std::set<std::string> shown;
    std::set<std::string> stored;
    for (const auto& name : guideFiles(kGuide)) {
        if (name.starts_with("images/"))
            stored.insert(name);
        if (!name.ends_with(".html"))
            continue;
        static const std::regex kPicture(R"re(<img\b[^>]*\bsrc\s*=\s*"([^"]*)")re");
        const std::string page = testsupport::readFile(kGuide / name);
        for (std::sregex_iterator it(page.begin(), page.end(), kPicture), end; it != end; ++it)
            shown.insert((fs::path(name).parent_path() / (*it)[1].str()).generic_string());
    }
    EXPECT_EQ(shown, listed) << "pictures the pages show against those the screenshots take";
    EXPECT_EQ(stored, listed) << "pictures in images/ against those the screenshots take";
}

// Following "Next:" from the Contents page visits every page of the guide exactly once and
// ends on a page without one.
TEST(HelpGuide, NextLinksLeadThroughEveryPageOnce) {
    static const std::regex kNext(R"re(Next:\s*<a\s+href\s*=\s*"([^"#]*)")re");
    std::vector<std::string> visited;
    std::set<std::string> seen;
    for (std::string page = "index.html"; !page.empty();) {
        ASSERT_TRUE(seen.insert(page).second)
            << page << " is reached twice, after " << visited.back();
        visited.push_back(page);
        const std::string text = testsupport::readFile(kGuide / page);
        std::smatch link;
        page = std::regex_search(text, link, kNext) ? link[1].str() : std::string();
    }
    std::set<std::string> pages;
    for (const auto& name : guideFiles(kGuide)) {
        if (name.ends_with(".html"))
            pages.insert(name);
    }
    EXPECT_EQ(seen, pages) << "pages the Next links never reach";
}

// The build puts the guide into the program folder's help/, byte for byte.
TEST(HelpGuide, TheBuildCopiesItIntoTheProgramFolder) {
    const fs::path built = testsupport::binDir() / "help";
    for (const auto& name : guideFiles(kGuide)) {
        SCOPED_TRACE(name);
        EXPECT_EQ(testsupport::readFile(built / name), testsupport::readFile(kGuide / name));
    }
}

using DocumentTest = testsupport::ScriptedTest;

// Each Help command opens its own page, through [Programs] hh.exe or else xdg-open; a program
// folder without the guide uses the one shipped beside the program.
TEST_F(DocumentTest, HelpPagesOpenTheirTopicInTheViewer) {
    testsupport::TempDir dir;
    testsupport::ProgramHome home(dir.path());
    fs::create_directory_symlink(kGuide, dir / "help");
    ui.recordStarts = true;
    for (const char* topic : kTopics) {
        SCOPED_TRACE(topic);
        const auto view = std::string_view(topic) == "index.html" ? menuOps::helpContentsView()
                                                                  : menuOps::helpTopicView(topic);
        EXPECT_EQ(view.file, dir / "help" / topic);
        ui.starts.clear();
        ASSERT_TRUE(platform::showDocument(view));
        const std::vector<platform::ScriptedPlatform::Start> want{
            {"xdg-open", {(dir / "help" / topic).string()}, platform::kMaximisedFocus}};
        EXPECT_EQ(ui.starts, want);
    }
    testsupport::writeFile(dir / "config.ini", "[Programs]\r\nhh.exe=\"/opt/my viewer\" -n\r\n");
    ui.starts.clear();
    ASSERT_TRUE(platform::showDocument(menuOps::helpTopicView("crowdwizard.html")));
    const std::vector<platform::ScriptedPlatform::Start> want{
        {"/opt/my viewer",
         {"-n", (dir / "help" / "crowdwizard.html").string()},
         platform::kMaximisedFocus}};
    EXPECT_EQ(ui.starts, want);

    fs::remove(dir / "help");
    EXPECT_EQ(menuOps::helpFolder(), platform::executableFolder() / "help");
}

// A page that is missing, a viewer that cannot start and one that ends without showing the page
// are each told once, naming the file and the config.ini that names the viewers, and what to
// install when xdg-open found nothing to show it with; a viewer that did its work, or whose end
// long after its start says not why, says nothing.
TEST_F(DocumentTest, ADocumentThatCannotBeShownIsTold) {
    testsupport::TempDir dir;
    testsupport::ProgramHome home(dir.path());
    testsupport::writeFile(dir / "help" / "index.html", "<title>x</title>");
    testsupport::writeFile(dir / "readme.txt", "read me");
    ui.recordStarts = true;
    const auto tell = [](const std::string& text) {
        return Message{"VORN Pitchwright", text, platform::Icon::Exclamation,
                       platform::Buttons::Ok};
    };
    const std::string page = (dir / "help" / "crowdwizard.html").string();
    const std::string source = (dir / "temp" / "Top.wrl").string();

    // Missing files start nothing.
    ui.expectMessage(tell("The help page " + page + " cannot be shown: the file is missing."),
                     platform::Answer::Ok);
    EXPECT_FALSE(platform::showDocument(menuOps::helpTopicView("crowdwizard.html")));
    ui.expectMessage(tell("The VRML source " + source + " cannot be shown: the file is missing."),
                     platform::Answer::Ok);
    EXPECT_FALSE(platform::showDocument(menuOps::vrmlSourceView("Top")));
    EXPECT_TRUE(ui.starts.empty());

    // A viewer that cannot be started.
    ui.startsFail = true;
    const std::string readme = (dir / "readme.txt").string();
    ui.expectMessage(tell("The readme " + readme +
                          " cannot be shown: xdg-open could not be started. A program to show it "
                          "can be named in " +
                          (dir / "config.ini").string() + ", section [Programs], key notepad."),
                     platform::Answer::Ok);
    EXPECT_FALSE(platform::showDocument(menuOps::readmeView()));
    EXPECT_EQ(ui.starts.size(), 1u);

    // How the viewer ended, and when. xdg-open's statuses 1, 2, 3 and 5 say it showed
    // nothing, and 126 and 127 that a program could not be started: told however late they
    // come (looking for a browser takes seconds on a loaded machine). Another failure is told
    // in the first seconds only: later it is the browser's, closed after the page was shown.
    using std::chrono::milliseconds;
    const auto contents = menuOps::helpContentsView();
    const auto readmeView = menuOps::readmeView();
    const auto vrml = menuOps::vrmlSourceView("Top");
    testsupport::writeFile(dir / "config.ini",
                           "[Programs]\r\nhh.exe=/opt/viewer\r\nnotepad=/usr/bin/xdg-open\r\n");
    const auto named = menuOps::helpContentsView();
    const auto namedOpener = menuOps::readmeView();
    const std::string config = (dir / "config.ini").string();
    const std::string index = (dir / "help" / "index.html").string();
    const std::string canBeNamed =
        ". A program to show it can be named in " + config + ", section [Programs], key ";
    const std::string install = " is needed: install one, or name the program that shows it in " +
                                config + ", section [Programs], key ";
    const std::string isNamed =
        ". The program that shows it is named in " + config + ", section [Programs], key ";
    const milliseconds hour(3600000);
    const struct {
        const char* name;
        const menuOps::DocumentView* view;
        int status; // -1: a signal ended it
        int signal;
        milliseconds ranFor;
        std::string told; // empty: nothing
    } ends[] = {
        {"shown", &contents, 0, 0, milliseconds(100), ""},
        {"no browser, at once", &contents, 3, 0, milliseconds(100),
         "xdg-open found no program to show it (status 3). A web browser" + install + "hh.exe"},
        {"no browser, after 6 s", &contents, 3, 0, milliseconds(6000),
         "xdg-open found no program to show it (status 3). A web browser" + install + "hh.exe"},
        {"the readme, no browser or editor, after an hour", &readmeView, 3, 0, hour,
         "xdg-open found no program to show it (status 3). A web browser or a text editor" +
             install + "notepad"},
        {"a VRML source, no editor, late", &vrml, 3, 0, milliseconds(8000),
         "xdg-open found no program to show it (status 3). A text editor is needed: install one "
         "and name it in " +
             config +
             ", section [Programs], key notepad, as the desktop's opener may not take one for a "
             "VRML file"},
        {"xdg-open named by its path, late", &namedOpener, 3, 0, milliseconds(7000),
         "/usr/bin/xdg-open found no program to show it (status 3). A web browser or a text "
         "editor" +
             install + "notepad"},
        {"arguments refused, late", &contents, 1, 0, milliseconds(9000),
         "xdg-open refused its arguments (status 1)" + canBeNamed + "hh.exe"},
        {"file gone, late", &contents, 2, 0, milliseconds(9000),
         "xdg-open found no such file (status 2)" + canBeNamed + "hh.exe"},
        {"file unreadable, late", &contents, 5, 0, milliseconds(9000),
         "xdg-open may not read the file (status 5)" + canBeNamed + "hh.exe"},
        {"its program failed at once", &contents, 4, 0, milliseconds(4999),
         "xdg-open ended with status 4" + canBeNamed + "hh.exe"},
        {"its browser closed later with a failure", &contents, 4, 0, milliseconds(5000), ""},
        {"killed at once", &contents, -1, 9, milliseconds(0),
         "xdg-open was ended by signal 9" + canBeNamed + "hh.exe"},
        {"killed an hour later", &contents, -1, 15, hour, ""},
        {"end not known", &contents, -1, 0, milliseconds(100), ""},
        {"a named viewer fails at once", &named, 3, 0, milliseconds(100),
         "/opt/viewer ended with status 3" + isNamed + "hh.exe"},
        {"a named viewer's status 3 means nothing late", &named, 3, 0, hour, ""},
        {"a named viewer could not start its program, late", &named, 127, 0, milliseconds(6000),
         "/opt/viewer could not start the program that shows it (status 127)" + isNamed + "hh.exe"},
    };
    for (const auto& e : ends) {
        SCOPED_TRACE(e.name);
        if (!e.told.empty())
            ui.expectMessage(tell(e.view->what + " " + e.view->file.string() +
                                  " cannot be shown: " + e.told + "."),
                             platform::Answer::Ok);
        EXPECT_EQ(platform::documentViewerEnded(*e.view, {e.status, e.signal, {}}, e.ranFor),
                  !e.told.empty());
        EXPECT_EQ(ui.pending(), 0u);
    }
    EXPECT_EQ(contents.file.string(), index);
    EXPECT_EQ(readmeView.file.string(), readme);
}

// A viewer that config.ini names (the guide's own example, hh.exe=firefox) and that cannot be
// started, on a machine without it, is told with the setting that chose it: config.ini's full
// path, section and key; the same for the readme's editor and the web pages' browser.
TEST_F(DocumentTest, ANamedViewerThatCannotStartNamesItsSetting) {
    testsupport::TempDir dir;
    testsupport::ProgramHome home(dir.path());
    testsupport::writeFile(dir / "help" / "index.html", "<title>x</title>");
    testsupport::writeFile(dir / "readme.txt", "read me");
    fs::create_directory(dir / "bin");
    const testsupport::EnvValue path("PATH", (dir / "bin").string());
    const std::string config = (dir / "config.ini").string();
    const std::string contact = "https://ostrel.example.org/Ostrel/contact.php";
    const struct {
        const char* key;
        std::function<menuOps::DocumentView()> view;
        std::string shown;
    } cases[] = {
        {"hh.exe", [] { return menuOps::helpContentsView(); },
         "The help page " + (dir / "help" / "index.html").string()},
        {"notepad", [] { return menuOps::readmeView(); },
         "The readme " + (dir / "readme.txt").string()},
        {"browser", [] { return menuOps::webPageView(menuOps::WebPage::Contact); },
         "The web page " + contact},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        testsupport::writeFile(dir / "config.ini",
                               std::string("[Programs]\r\n") + c.key + "=firefox --new-window\r\n");
        ui.expectMessage({"VORN Pitchwright",
                          c.shown +
                              " cannot be shown: firefox could not be started (No such file or "
                              "directory). The program that shows it is named in " +
                              config + ", section [Programs], key " + c.key + ".",
                          platform::Icon::Exclamation, platform::Buttons::Ok},
                         platform::Answer::Ok);
        EXPECT_FALSE(platform::showDocument(c.view()));
        EXPECT_EQ(ui.pending(), 0u);
    }
    EXPECT_TRUE(ui.urls.empty()) << "a browser named in config.ini is started, not the opener";
}

// Where /proc/self/exe cannot be read there is neither the guide beside the executable nor a
// program folder: the guide, the readme and a VRML source each say so, and what lies in the
// current folder under their names is never shown.
TEST_F(DocumentTest, WithoutTheExecutablesFolderADocumentSaysWhyItCannotBeShown) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "help" / "index.html", "planted");
    testsupport::writeFile(dir / "readme.txt", "planted");
    testsupport::writeFile(dir / "temp" / "Top.wrl", "planted");
    const testsupport::CurrentFolder current(dir.path());
    platform::readExecutableThrough(dir / "no-such-link");
    ui.recordStarts = true;
    const std::string why = "cannot be shown: there is no program folder (the running program's "
                            "own folder is not known, /proc/self/exe cannot be read).";
    for (const auto& [view, what] :
         {std::pair{menuOps::helpContentsView(), "The help page "},
          std::pair{menuOps::readmeView(), "The readme "},
          std::pair{menuOps::vrmlSourceView("Top"), "The VRML source "}}) {
        SCOPED_TRACE(what);
        ui.expectMessage(
            {"VORN Pitchwright", what + why, platform::Icon::Exclamation, platform::Buttons::Ok},
            platform::Answer::Ok);
        EXPECT_FALSE(platform::showDocument(view));
    }
    platform::readExecutableThrough({});
    EXPECT_TRUE(ui.starts.empty());
}
