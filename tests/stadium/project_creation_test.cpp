// Project creation: the stadium table and list texts, the new slots and scene, and the working
// folder that a creation replaces once the project is made.
#include "platform/settings/ProgramFolder.h"
#include "platform/settings/RegistryStandIn.h"
#include "stadium/OIFFile.h"
#include "stadium/ProjectCreation.h"
#include "tests/common/test_support.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace stadium;
namespace fs = std::filesystem;

namespace {

/// Records the editor calls in order.
class RecordingEditor final : public EditorServices {
public:
    std::vector<std::string> calls;
    void refreshPartsInterface() override { calls.push_back("parts"); }
    void refreshPreviews(const OIFFile&, const SceneSettings&) override {
        calls.push_back("previews");
    }
    void refreshPreviewParts() override { calls.push_back("preview parts"); }
    void setObjectBoxDoIt(bool on) override { calls.push_back(on ? "doit on" : "doit off"); }
    void selectFirstTextureSlot() override { calls.push_back("first slot"); }
};

/// A program folder of its own for one test.
class ProjectCreationTest : public testsupport::ScriptedTest {
protected:
    ProjectCreationTest() { ::setenv("PITCHWRIGHT_HOME", home.path().c_str(), 1); }
    ~ProjectCreationTest() override { ::unsetenv("PITCHWRIGHT_HOME"); }
    /// The open project's working files: a slot picture, a preview file and the hidden copy of
    /// the one before, a link and a sub-folder.
    void openProjectFiles() {
        const auto temp = home / "temp";
        testsupport::writeFile(temp / "tp00.png", "the open project's picture");
        testsupport::writeFile(temp / "Top.wrl", "#VRML V2.0 utf8\n");
        testsupport::writeFile(temp / ".Top.wrl.k3J9aQ", "#VRML V2.0 utf8\n# before\n");
        testsupport::writeFile(temp / "keep" / "inner.txt", "kept");
        fs::create_symlink("tp00.png", temp / "link.png");
    }
    /// A wait for the turn says so at once, then names the process that has it once the lock
    /// table, read apart from the wait, tells it (unless the wait ended before).
    void expectTurnWaits(const std::vector<std::string>& waits, pid_t holder) {
        const auto said = [&](const std::string& who) {
            return "Another Pitchwright (or the batch tool)" + who +
                   " is making a new project in the same program folder:\n" + home.path().string() +
                   "\nThis new project is made as soon as that one is done. Cancel gives this one "
                   "up.";
        };
        ASSERT_FALSE(waits.empty());
        EXPECT_EQ(waits[0], said(""));
        EXPECT_LE(waits.size(), 2u);
        if (waits.size() == 2) {
            EXPECT_EQ(waits[1], said(", process " + std::to_string(holder) + ","));
        }
    }
    testsupport::TempDir home;
    RecordingEditor editor;
};

TEST(StadiumTable, RowsNumbersAndListTexts) {
    const auto table = buildStadiumTable();
    ASSERT_EQ(table.size(), 29u);
    const struct {
        int row;
        int number;
        const char* model;
        const char* statics;
    } rows[] = {
        {0, 1, "OldTraffordOD__OldTrafford_od__model1019271080__.o",
         "OldTraffordODTexObj.texobj1019271060_static.fsh"},
        {13, 28, "PrincesCN__Princes_cn__model00225830078125__.o",
         "PrincesCNTexObj.texobj028350830078125_static.fsh"},
        {28, 58, "GenSqOvalCN__GenSqOval_cn__model20574951171875__.o",
         "GenSqOvalCNTexObj.texobj577392578125_static.fsh"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(stadiumFileNumber(r.row), r.number);
        EXPECT_EQ(table[r.row].modelFile, r.model);
        EXPECT_EQ(table[r.row].staticTextureFile, r.statics);
        EXPECT_EQ(table[r.row].archiveFile, "stad" + std::to_string(r.number) + ".big");
    }
    EXPECT_EQ(table[0], (StadiumTemplate{
                            "OldTraffordOD__OldTrafford_od__model1019271080__.o",
                            "OldTraffordODTexObj.texobj1019271060_static.fsh",
                            "OldTraffordOD__OldTraffordShadow_od__model699920654296875__.o",
                            "OldTraffordOD__Sky_OldTrafford_od__model1020214957__.o",
                            "OldTraffordODTexObj.texobj1019271060__texture1019271124.fsh",
                            "",
                            "stad1.big",
                        }));
    const int numbers[] = {1,  3,  5,  8,  9,  12, 13, 15, 17, 20, 21, 23, 25, 28, 30,
                           31, 33, 36, 39, 43, 45, 47, 49, 50, 52, 53, 55, 56, 58};
    for (int row = 0; row < 29; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(stadiumFileNumber(row), numbers[row]);
        const auto& t = table[row];
        EXPECT_FALSE(t.modelFile.empty());
        EXPECT_TRUE(t.staticTextureFile.ends_with("_static.fsh"));
        EXPECT_FALSE(t.skyFile.empty());
        EXPECT_FALSE(t.textureFile.empty());
        const bool noShadow =
            row == 5 || row == 13 || row == 14 || row == 24 || row == 26 || row == 28;
        EXPECT_EQ(t.shadowFile.empty(), noShadow);
        const bool extra =
            row == 2 || row == 7 || row == 10 || row == 21 || row == 22 || row == 4 || row == 8;
        EXPECT_EQ(t.extraFile.empty(), !extra);
    }
    EXPECT_EQ(stadiumFileNumber(29), 0);
    EXPECT_EQ(stadiumFileNumber(-5), 0);

    const auto texts = stadiumListTexts();
    ASSERT_EQ(texts.size(), 30u);
    EXPECT_EQ(texts[0], "None [No template]");
    EXPECT_EQ(texts[1], "Old Trafford (OD) - stad1.big");
    EXPECT_EQ(texts[4], "Gerland (SN) - stad8.big");
    EXPECT_TRUE(texts[29].ends_with(" (CN) - stad58.big"));
}

TEST(NewProjectValues, SlotsAndScene) {
    const auto slots = newTextureSlots();
    ASSERT_EQ(slots.size(), 35u);
    EXPECT_EQ(slots.front().name, "tp00");
    EXPECT_EQ(slots[6].name, "SL00");
    EXPECT_EQ(slots[12].name, "adba");
    EXPECT_EQ(slots.back().name, "rwh3");
    for (const auto& slot : slots) {
        EXPECT_EQ(slot.uvPointCount, 0);
        EXPECT_TRUE(slot.uvPoints.empty());
    }

    const auto scene = defaultSceneSettings();
    EXPECT_FALSE(scene.rotateX || scene.rotateY || scene.rotateZ);
    EXPECT_EQ(scene.rotateAngle, 0.0f);
    EXPECT_EQ(scene.lineRed, 0);
    EXPECT_EQ(scene.lineGreen, 0);
    EXPECT_EQ(scene.lineBlue, 255);
    ASSERT_EQ(scene.viewpointCount, 6);
    ASSERT_EQ(scene.viewpoints.size(), 6u);
    const struct {
        const char* name;
        float x, y, z;
        bool ax, ay, az;
        float angle;
    } views[] = {
        {"Top", 0, 30000, 0, true, false, false, -1.57f},
        {"Panoramic", -6500, 7000, 10000, true, true, false, -0.74f},
        {"Centre", 0, 1000, 0, false, false, false, 0},
        {"Elevated", 0, 6000, 6000, true, false, false, -0.74f},
        {"Front", 0, 2000, 15000, false, false, false, 0},
        {"Right", -15000, 3000, 0, false, true, false, -1.57f},
    };
    for (std::size_t i = 0; i < 6; ++i) {
        const auto& v = scene.viewpoints[i];
        SCOPED_TRACE(views[i].name);
        EXPECT_EQ(v.name, views[i].name);
        EXPECT_EQ(v.posX, views[i].x);
        EXPECT_EQ(v.posY, views[i].y);
        EXPECT_EQ(v.posZ, views[i].z);
        EXPECT_EQ(v.axisX, views[i].ax);
        EXPECT_EQ(v.axisY, views[i].ay);
        EXPECT_EQ(v.axisZ, views[i].az);
        EXPECT_EQ(v.angle, views[i].angle);
        EXPECT_EQ(v.rotX, 0.0f);
        EXPECT_EQ(v.rotY, 0.0f);
        EXPECT_EQ(v.rotZ, 0.0f);
    }
}

TEST_F(ProjectCreationTest, EmptyProjectReplacesEverythingAndEmptiesTheWorkingFolder) {
    const auto temp = home / "temp";
    testsupport::writeFile(temp / "stadium.oif", "stale");
    testsupport::writeFile(temp / "keep" / "inner.txt", "kept");
    testsupport::writeFile(home / "outside.txt", "target");
    fs::create_symlink(home / "outside.txt", temp / "link");
    fs::create_directory_symlink(temp / "keep", temp / "dirlink");

    Project project;
    project.name = "Old";
    project.textures = {TextureSlot{"tp00", 1, {UVPoint{"a", 0.5f, 0.5f}}}};
    const auto copy = createProject(project, 0, "Project1", editor);

    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, project);
    EXPECT_EQ(project.name, "Project1");
    EXPECT_EQ(project.baseStadium, -1);
    EXPECT_EQ(project.oif.fileType, "OIF1");
    EXPECT_EQ(project.oif.header.partCount, 0);
    EXPECT_EQ(project.textures, newTextureSlots());
    EXPECT_EQ(project.scene, defaultSceneSettings());
    EXPECT_EQ(project.polygons.count, 0);
    EXPECT_EQ(stadiumTemplates(), buildStadiumTable());
    EXPECT_EQ(editor.calls,
              (std::vector<std::string>{"doit off", "parts", "doit on", "first slot"}));

    EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "stadium.oif")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "link")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "dirlink")));
    EXPECT_EQ(testsupport::readFile(temp / "keep" / "inner.txt"), "kept");
    EXPECT_EQ(testsupport::readFile(home / "outside.txt"), "target");
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(testsupport::folderNames(temp), std::vector<std::string>{"keep"});
    EXPECT_EQ(testsupport::folderNamesShowingEmpty(home.path()),
              (std::vector<std::string>{"outside.txt", "temp"}));
}

// The new working folder has the old one's permissions, and a working folder that is a link stays
// one: the folder it names is replaced, beside itself.
TEST_F(ProjectCreationTest, WorkingFolderKeepsItsPermissionsAndItsLink) {
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "link" : "folder");
        fs::remove_all(home / "temp");
        const auto folder = linked ? home / "elsewhere" / "work" : home / "temp";
        testsupport::writeFile(folder / "old.png", "the open project's");
        ::chmod(folder.c_str(), 0750);
        if (linked)
            fs::create_directory_symlink(folder, home / "temp");
        Project project;
        ASSERT_TRUE(createProject(project, 0, "P", editor));

        EXPECT_EQ(fs::is_symlink(home / "temp"), linked);
        EXPECT_TRUE(fs::is_empty(folder));
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0750u);
        // The record of the creation's folders went with the last of them.
        EXPECT_EQ(testsupport::folderNamesShowingEmpty(folder.parent_path()),
                  (std::vector<std::string>{folder.filename().string()}));
        // The record beside home's own temp/ is the one the round before left.
        if (linked) {
            EXPECT_EQ(testsupport::folderNamesShowingEmpty(home.path()),
                      (std::vector<std::string>{"elsewhere", "temp"}));
        }
    }
}

// A creation first removes the fresh folders of creations that were killed, beside the working
// folder or beside the folder it links to; one in use by a running creation stays.
TEST_F(ProjectCreationTest, FoldersOfKilledCreationsAreSweptFirst) {
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "link" : "folder");
        fs::remove_all(home / "temp");
        const auto folder = linked ? home / "elsewhere" / "work" : home / "temp";
        testsupport::writeFile(folder / "old.png", "the open project's");
        if (linked)
            fs::create_directory_symlink(folder, home / "temp");
        testsupport::FolderMaker killed(folder), running(folder);
        ASSERT_FALSE(killed.made().empty());
        ASSERT_FALSE(running.made().empty());
        killed.kill();
        Project project;
        ASSERT_TRUE(createProject(project, 0, "P", editor));
        // The record beside notes the running creation's folder.
        EXPECT_EQ(testsupport::folderNames(folder.parent_path()),
                  (std::vector<std::string>{"." + folder.filename().string() + "-folders",
                                            running.made().filename().string(),
                                            folder.filename().string()}));
        EXPECT_EQ(testsupport::folderContents(running.made()),
                  (std::map<std::string, std::string>{
                      {".folder-swap", testsupport::folderMarkText("fresh", running.made())},
                      {"stad1.big", "unpacked"},
                      {"sub", "<folder>"},
                      {"sub/inner.png", "extracted"}}));
    }
}

// Folders beside the working folder, or beside the folder it links to, that no creation made
// stay at a start and at a creation, whatever their names: the user's own copy of temp/ and a
// hidden name typed by hand.
TEST_F(ProjectCreationTest, FoldersNoCreationMadeStay) {
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "link" : "folder");
        for (const auto& name : testsupport::folderNames(home.path()))
            fs::remove_all(home / name);
        const auto folder = linked ? home / "elsewhere" / "work" : home / "temp";
        const auto beside = folder.parent_path();
        const std::string name = folder.filename().string();
        const std::vector<std::string> users = {"." + name + ".Ab12Cd", "." + name + ".backup"};
        testsupport::writeFile(folder / "tp00.png", "my texture work");
        for (const auto& user : users)
            testsupport::writeFile(beside / user / "tp00.png", "my texture work");
        if (linked)
            fs::create_directory_symlink(folder, home / "temp");
        auto names = users;
        names.push_back(name);

        // Named once, as left as they are; the record beside notes that they were.
        EXPECT_EQ(sweepWorkingFolders(),
                  "left as it is: " + (beside / users[0]).string() + ", " +
                      (beside / users[1]).string() +
                      " (nothing shows that a new project's creation left them)");
        EXPECT_EQ(sweepWorkingFolders(), "");
        Project project;
        ASSERT_TRUE(createProject(project, 0, "P", editor));
        names.insert(names.begin(), "." + name + "-folders");
        EXPECT_EQ(testsupport::folderNames(beside), names);
        for (const auto& user : users)
            EXPECT_EQ(testsupport::readFile(beside / user / "tp00.png"), "my texture work") << user;
    }
}

// A folder mounted in the working folder cannot move: a new project keeps it in the new working
// folder, where it was, with the files of its file system. A file mounted there, or a working
// folder that is itself a mount point, makes the working folder unusable before anything
// changes, and the message names it and, for the working folder, says what to do.
TEST_F(ProjectCreationTest, AMountPointInTheWorkingFolderStaysThere) {
    const auto temp = home / "temp";
    const struct {
        const char* name;
        bool folder; // a folder mounted, else a file
        std::string seen;
    } cases[] = {
        {"shared", true, "made\ntemp: shared\nmounted: a file on another file system"},
        {"x.png", false,
         "made\nThe working folder " + temp.string() +
             " cannot be used: it could not be replaced by the new one (" +
             (temp / "x.png").string() +
             " is the mount point of another file system and cannot be moved). Nothing was "
             "deleted.\ntemp: old.png x.png\nmounted: a file on another file system"},
        {"", true,
         "made\nThe working folder " + temp.string() +
             " cannot be used: it could not be replaced by the new one (" + temp.string() +
             " is the mount point of another file system and cannot be replaced; to keep the "
             "working files there, mount it elsewhere and make " +
             temp.string() +
             " a link to a folder in it). Nothing was deleted.\ntemp: keep.txt\nmounted: a file "
             "on another file system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(temp);
        testsupport::writeFile(temp / "old.png", "the open project's");
        const auto elsewhere = home / "elsewhere";
        testsupport::writeFile(elsewhere / "keep.txt", "a file on another file system");
        const auto mounted = temp / c.name;
        if (c.folder)
            fs::create_directories(mounted);
        else
            testsupport::writeFile(mounted, "");
        ui.lenient = true;
        ui.messages.clear();
        const auto seen = testsupport::inOwnMountNamespace([&] {
            if (!testsupport::bindMount(c.folder ? elsewhere : elsewhere / "keep.txt", mounted))
                return std::string("no mount");
            Project project;
            std::string text = createProject(project, 0, "P", editor) ? "made" : "not made";
            for (const auto& message : ui.messages)
                text += "\n" + message.text;
            text += "\ntemp:";
            for (const auto& name : testsupport::folderNames(temp))
                text += " " + name;
            return text +
                   "\nmounted: " + testsupport::readFile(c.folder ? mounted / "keep.txt" : mounted);
        });
        if (!seen || *seen == "no mount")
            GTEST_SKIP() << "no mount namespace of our own here";
        EXPECT_EQ(*seen, c.seen);
        EXPECT_EQ(testsupport::readFile(elsewhere / "keep.txt"), "a file on another file system");
        EXPECT_EQ(testsupport::folderNamesShowingEmpty(home.path()),
                  (std::vector<std::string>{"elsewhere", "temp"}));
    }
}

TEST_F(ProjectCreationTest, WorkingFolderThatIsAFileDeletesNothingAndSaysSo) {
    testsupport::writeFile(home / "temp", "not a folder");
    testsupport::writeFile(home / "config.ini", "[Startup]\n");
    ui.lenient = true;
    Project project;
    createProject(project, 0, "", editor);
    EXPECT_EQ(project.name, "");
    EXPECT_EQ(testsupport::readFile(home / "temp"), "not a folder");
    EXPECT_TRUE(fs::exists(home / "config.ini"));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "VORN Pitchwright");
    EXPECT_NE(ui.messages[0].text.find("Nothing was deleted."), std::string::npos);
    EXPECT_EQ(editor.calls.back(), "first slot");
}

/// A game install with stand-in archives, Brindle from the build, and a drovik of the test's own,
/// run in place of the shipped one, that logs its folder and arguments before running the real
/// one.
class StandInInstallTest : public ProjectCreationTest {
protected:
    StandInInstallTest() {
        const auto data = game / "data";
        fs::create_directories(data);
        for (const char* archive : {"stad1.big", "stad58.big"})
            fs::copy_file(standin(archive), data / archive);
        ui.registry["HKEY_LOCAL_MACHINE\\SOFTWARE\\TARVIC SPORTS\\VAVU 2003\\Install Dir"] =
            game.string() + "/";
        ui.registry["HKEY_CURRENT_USER\\Software\\Varnholt\\Brindle\\InstallPath"] =
            testsupport::binDir().string();
        testsupport::writeFile(drovik,
                               "#!/bin/sh\n{ printf 'cwd=%s\\n' \"$PWD\"; "
                               "for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done; } >> '" +
                                   (tools / "drovik.log").string() + "'\nexec '" +
                                   (testsupport::binDir() / "drovik").string() + "' \"$@\"\n");
        ::chmod(drovik.c_str(), 0755);
        platform::standInShippedProgram("drovik", drovik);
    }
    ~StandInInstallTest() override { platform::standInShippedProgram("drovik", {}); }
    static fs::path standin(const std::string& name) {
        return testsupport::testDataDir() / "standins" / name;
    }
    testsupport::TempDir gameRoot;
    const fs::path game = gameRoot / "VAVU 2003";
    testsupport::TempDir tools;
    const fs::path drovik = tools / "drovik";
};

// The stadium is unpacked and extracted in a fresh folder beside the working folder, which then
// takes the working folder's place: the open project's files go, its sub-folders stay.
TEST_F(StandInInstallTest, FirstStadiumIsUnpackedExtractedAndConverted) {
    openProjectFiles();
    const auto before = fs::current_path();
    Project project;
    createProject(project, 1, "Project1", editor);
    EXPECT_EQ(fs::current_path(), before);
    EXPECT_TRUE(ui.messages.empty());

    const auto log = testsupport::readFile(tools / "drovik.log");
    ASSERT_EQ(log.rfind("cwd=", 0), 0u) << log;
    const fs::path fresh = log.substr(4, log.find('\n') - 4);
    EXPECT_EQ(fresh.parent_path(), fs::canonical(home.path()));
    EXPECT_EQ(fresh.filename().string().rfind(".temp.", 0), 0u) << fresh;
    std::string want =
        "cwd=" + fresh.string() + "\narg=-u\narg=" + (game / "data" / "stad1.big").string() + "\n";
    for (const char* tag : {"skcd", "tp00", "tp01", "tp02", "tp03", "tp04", "tp05"})
        want +=
            "cwd=" + fresh.string() + "\narg=-e\narg=" +
            (home / fresh.filename() / "OldTraffordODTexObj.texobj1019271060_static.fsh").string() +
            "\narg=" + tag + "\n";
    EXPECT_EQ(log, want);

    const auto temp = home / "temp";
    EXPECT_EQ(
        testsupport::folderNames(temp),
        (std::vector<std::string>{"OldTraffordODTexObj.texobj1019271060_static.fsh",
                                  "OldTraffordOD__OldTrafford_od__model1019271080__.o", "keep",
                                  "readme.txt", "skcd.png", "stad1.big", "stadium.oif", "tp00.png",
                                  "tp01.png", "tp02.png", "tp03.png", "tp04.png", "tp05.png"}));
    EXPECT_EQ(testsupport::folderNamesShowingEmpty(home.path()), std::vector<std::string>{"temp"});
    EXPECT_EQ(testsupport::readFile(temp / "keep" / "inner.txt"), "kept");
    for (const char* tag : {"skcd", "tp00", "tp01", "tp02", "tp03", "tp04", "tp05"}) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(testsupport::readFile(temp / (std::string(tag) + ".png")),
                  testsupport::readFile(standin(std::string("picture_") + tag + ".png")));
    }
    EXPECT_EQ(testsupport::readFile(temp / "stad1.big"),
              testsupport::readFile(standin("stad1.big")));
    const auto model = readOifFile(testsupport::testDataDir() / "stadium" / "merge_tags.oif");
    EXPECT_EQ(project.oif, model);
    EXPECT_EQ(readOifFile(temp / "stadium.oif"), model);
    EXPECT_EQ(project.baseStadium, 0);
    EXPECT_EQ(editor.calls,
              (std::vector<std::string>{"doit off", "parts", "doit on", "first slot"}));

    // The next creation replaces the working folder again.
    createProject(project, 0, "Empty", editor);
    EXPECT_EQ(testsupport::folderNames(temp), std::vector<std::string>{"keep"});
}

// A sub-folder of the old working folder that cannot come into the new one (the stadium has a
// file of its name) goes to a visible kept folder beside it, and a message says where.
TEST_F(StandInInstallTest, ASubFolderThatCannotComeBackIsKeptAndTold) {
    openProjectFiles();
    testsupport::writeFile(drovik, "#!/bin/sh\n[ \"$1\" = -u ] && printf unpacked > keep\n"
                                   "exec '" +
                                       (testsupport::binDir() / "drovik").string() + "' \"$@\"\n");
    ::chmod(drovik.c_str(), 0755);
    ui.lenient = true;
    Project project;
    ASSERT_TRUE(createProject(project, 1, "P", editor));

    const auto temp = home / "temp";
    EXPECT_EQ(testsupport::readFile(temp / "keep"), "unpacked");
    const auto names = testsupport::folderNamesShowingEmpty(home.path());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "temp");
    EXPECT_TRUE(std::regex_match(names[1], std::regex("temp-kept-[0-9]{8}-[0-9]{6}"))) << names[1];
    const auto kept = home / names[1];
    EXPECT_EQ(
        testsupport::folderContents(kept),
        (std::map<std::string, std::string>{{"keep", "<folder>"}, {"keep/inner.txt", "kept"}}));
    EXPECT_EQ(ui.messages,
              (std::vector<platform::ScriptedPlatform::Message>{
                  {"VORN Pitchwright",
                   "The new project was made, but the sub-folder keep (" +
                       std::string(std::strerror(ENOTDIR)) + ") could not be moved into " +
                       temp.string() + "; it is kept in " + kept.string() + ".",
                   platform::Icon::Exclamation, platform::Buttons::Ok}}));
}

// Two creations in one program folder take turns: while the first runs, the second waits for
// it, the windows repainting meanwhile, and once both are done the working folder holds the
// second's stadium alone, whole.
TEST_F(StandInInstallTest, CreationsInOneProgramFolderTakeTurns) {
    openProjectFiles();
    const auto begun = home / "first-begun", goOn = home / "first-go-on";
    // The first creation's drovik, once it has begun unpacking stadium 1, waits until told.
    testsupport::writeFile(drovik, "#!/bin/sh\ncase \"$2\" in *stad1.big) : > '" + begun.string() +
                                       "'; while [ ! -e '" + goOn.string() +
                                       "' ]; do sleep 0.05; done;; esac\nexec '" +
                                       (testsupport::binDir() / "drovik").string() + "' \"$@\"\n");
    ::chmod(drovik.c_str(), 0755);
    const pid_t first = ::fork();
    if (first == 0) {
        Project project;
        std::_Exit(createProject(project, 1, "First", editor) ? 0 : 1);
    }
    ASSERT_GT(first, 0);
    int status = 0;
    bool ended = false;
    while (!fs::exists(begun) && !(ended = ::waitpid(first, &status, WNOHANG) == first))
        ::usleep(10 * 1000);
    ASSERT_FALSE(ended) << "the first creation ended before it unpacked";

    Project second;
    std::atomic<bool> secondDone{false};
    const int pumpsBefore = ui.pumps;
    std::thread secondCreation([&] {
        createProject(second, 29, "Second", editor);
        secondDone = true;
    });
    // Waiting, it lets the windows repaint a few times; it can do nothing else before its turn.
    for (int i = 0; i < 1000 && !secondDone && ui.pumps < pumpsBefore + 3; ++i)
        ::usleep(10 * 1000);
    EXPECT_FALSE(secondDone) << "the second creation ran while the first one did";
    EXPECT_GE(ui.pumps, pumpsBefore + 3) << "the windows did not repaint while it waited";
    EXPECT_TRUE(ui.waitVisible) << "it waits without a word";
    EXPECT_FALSE(fs::exists(home / "temp" / "stad58.big"));
    testsupport::writeFile(goOn, "");
    secondCreation.join();
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_EQ(second.name, "Second");
    EXPECT_EQ(second.baseStadium, 28);
    expectTurnWaits(ui.waits, first);
    EXPECT_FALSE(ui.waitVisible);
    const auto names = testsupport::folderNames(home / "temp");
    for (const auto& name : names)
        EXPECT_TRUE(name.find("OldTrafford") == std::string::npos && name != "readme.txt" &&
                    name != "stad1.big")
            << name << " of the first stadium";
    EXPECT_NE(std::find(names.begin(), names.end(), "stad58.big"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "keep"), names.end());
    EXPECT_EQ(testsupport::folderNamesShowingEmpty(home.path()),
              (std::vector<std::string>{"first-begun (empty)", "first-go-on (empty)", "temp"}));
}

// A creation whose wait for its turn the user gives up makes no project and says nothing more:
// the open project and its working files stay as they were.
TEST_F(ProjectCreationTest, AWaitGivenUpMakesNoProject) {
    openProjectFiles();
    const auto before = testsupport::folderContents(home / "temp");
    // The turn is a lock on the program folder: held here, as another creation would hold it.
    const int turn = ::open(home.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(turn, LOCK_EX), 0);
    ui.giveUpWaitAt = 3;
    Project project;
    project.name = "Open";
    EXPECT_FALSE(createProject(project, 0, "New", editor));
    ::close(turn);
    EXPECT_EQ(ui.waitRounds, 3);
    expectTurnWaits(ui.waits, ::getpid());
    EXPECT_FALSE(ui.waitVisible);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(editor.calls.empty());
    EXPECT_EQ(project.name, "Open");
    EXPECT_EQ(testsupport::folderContents(home / "temp"), before);
    EXPECT_EQ(testsupport::folderNames(home.path()), std::vector<std::string>{"temp"});
}

// Another program's lock on the working folder itself (a user's flock, a backup tool), or on the
// record of the new projects' folders beside it, is waited for as the turn is: said at once,
// again naming that process once the lock table tells it, and the user can give it up, which
// makes no project and leaves the working folder as it was. Once that program lets go, the
// project is made. Should a wait not come (the lock waited for in the system), the lock is let go
// after a while, and the waits said are missing; should a wait given up go on (blocking in the
// system's lock), the test fails after half a minute and the lock is let go.
TEST_F(ProjectCreationTest, ALockOnTheWorkingFolderIsWaitedForAndCanBeGivenUp) {
    for (const bool onRecord : {false, true}) {
        for (const bool givenUp : {true, false}) {
            SCOPED_TRACE(std::string(onRecord ? "the record" : "the working folder") +
                         (givenUp ? ", given up" : ", let go"));
            ui.waits.clear();
            ui.waitRounds = 0;
            fs::remove_all(home / "temp");
            openProjectFiles();
            const auto before = testsupport::folderContents(home / "temp");
            const auto locked = onRecord ? home / ".temp-folders" : home / "temp";
            if (onRecord)
                testsupport::writeFile(locked, "");
            int held = ::open(locked.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_EQ(::flock(held, LOCK_EX), 0);
            ui.giveUpWaitAt = givenUp ? 3 : 0;
            std::atomic<bool> done{false};
            std::thread lettingGo([&] {
                for (int i = 0; i < 3000 && !done && (givenUp || ui.waitRounds < 5); ++i)
                    ::usleep(10 * 1000);
                if (givenUp && !done)
                    ADD_FAILURE() << "the wait went on after it was given up";
                ::close(held);
            });
            Project project;
            project.name = "Open";
            const bool made = createProject(project, 0, "New", editor).has_value();
            done = true;
            lettingGo.join();
            EXPECT_EQ(made, !givenUp);
            const auto said = [&](const std::string& who) {
                return "Another program" + who + " has locked " +
                       (onRecord ? "the record of the new projects' folders"
                                 : "the working folder") +
                       ":\n" + locked.string() +
                       "\nThis new project is made as soon as it lets go. Cancel gives this one "
                       "up.";
            };
            ASSERT_FALSE(ui.waits.empty());
            EXPECT_EQ(ui.waits[0], said(""));
            EXPECT_LE(ui.waits.size(), 2u);
            if (ui.waits.size() == 2) {
                EXPECT_EQ(ui.waits[1], said(", process " + std::to_string(::getpid()) + ","));
            }
            EXPECT_FALSE(ui.waitVisible);
            EXPECT_TRUE(ui.messages.empty());
            EXPECT_EQ(project.name, givenUp ? "Open" : "New");
            if (givenUp) {
                EXPECT_EQ(testsupport::folderContents(home / "temp"), before);
            }
            EXPECT_EQ(testsupport::folderNamesShowingEmpty(home.path()),
                      (givenUp && onRecord
                           ? std::vector<std::string>{".temp-folders (empty)", "temp"}
                           : std::vector<std::string>{"temp"}));
            fs::remove(home / ".temp-folders");
        }
    }
}

TEST_F(StandInInstallTest, LastPositionUsesArchive58) {
    Project project;
    createProject(project, 29, "P", editor);
    const auto log = testsupport::readFile(tools / "drovik.log");
    EXPECT_NE(log.find("arg=" + (game / "data" / "stad58.big").string() + "\n"), std::string::npos);
    EXPECT_NE(log.find("GenSqOvalCNTexObj.texobj577392578125_static.fsh\narg=tp05\n"),
              std::string::npos);
    EXPECT_EQ(project.oif.header.partCount, 4);
    EXPECT_EQ(project.baseStadium, 28);
}

// A stadium that cannot be found, unpacked or converted makes no project: the open one and its
// working files stay as they were, the editor is not touched, and one message (after the
// converter's own) says why.
TEST_F(StandInInstallTest, FailedStepsMakeNoProjectAndSayWhy) {
    const std::string installKey =
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\TARVIC SPORTS\\VAVU 2003\\Install Dir";
    const std::string brindleKey = "HKEY_CURRENT_USER\\Software\\Varnholt\\Brindle\\InstallPath";
    const auto archive = (game / "data" / "stad1.big").string();
    const auto statics =
        (home / "temp" / "OldTraffordODTexObj.texobj1019271060_static.fsh").string();
    const auto real = (testsupport::binDir() / "drovik").string();
    const struct {
        const char* name;
        int position;
        bool noInstall, noBrindle;
        std::string drovik; // shell lines run before the real drovik
        std::string why;
        bool endsLost = false; // SIGCHLD ignored: the system reaps every child as it ends
    } cases[] = {
        {"no install folder", 1, true, false, "",
         "the game's install folder is not known. It is named in " +
             platform::registryFile().string() +
             ", section [HKEY_LOCAL_MACHINE], key SOFTWARE\\TARVIC SPORTS\\VAVU 2003\\Install "
             "Dir."},
        {"no archive", 2, false, false, "",
         "the stadium archive " + (game / "data" / "stad3.big").string() + " was not found."},
        {"unpack fails", 1, false, false,
         "[ \"$1\" = -u ] && { echo 'drovik: disk full; nothing unpacked' >&2; exit 1; }",
         "drovik could not unpack " + archive +
             " (it ended with exit status 1).\r\n\r\ndrovik: disk full; nothing unpacked"},
        {"unpack killed", 1, false, false, "[ \"$1\" = -u ] && kill -9 $$",
         "drovik could not unpack " + archive + " (it was ended by signal 9)."},
        {"extraction fails", 1, false, false,
         "[ \"$3\" = tp00 ] && { echo 'drovik: cannot write ./tp00.png' >&2; exit 1; }",
         "drovik could not extract the texture tp00 from " + statics +
             " (it ended with exit status 1).\r\n\r\ndrovik: cannot write ./tp00.png"},
        {"extraction killed", 1, false, false, "[ \"$3\" = tp03 ] && kill -9 $$",
         "drovik could not extract the texture tp03 from " + statics +
             " (it was ended by signal 9)."},
        // What it printed last may be the words of a success: an end not known says no more.
        {"unpack's end not known", 1, false, false,
         "[ \"$1\" = -u ] && echo 'drovik: all unpacked' >&2",
         "drovik could not unpack " + archive + " (it ended in a way that is not known).", true},
        {"no converter", 1, false, true, "",
         "the stadium's model OldTraffordOD__OldTrafford_od__model1019271080__.o could not be "
         "converted to OIF."},
    };
    openProjectFiles();
    const auto temp = home / "temp";
    const auto files = testsupport::folderContents(temp);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.messages.clear();
        editor.calls.clear();
        testsupport::writeFile(drovik, "#!/bin/sh\n" + c.drovik + "\nexec '" + real + "' \"$@\"\n");
        ::chmod(drovik.c_str(), 0755);
        auto registry = ui.registry;
        if (c.noInstall)
            ui.registry.erase(installKey);
        if (c.noBrindle)
            ui.registry.erase(brindleKey);
        ui.lenient = true;
        Project project;
        project.name = "Old";
        project.textures = {TextureSlot{"tp00", 1, {UVPoint{"a", 0.5f, 0.5f}}}};
        const Project before = project;
        struct sigaction ignored {
        }, kept{};
        ignored.sa_handler = SIG_IGN;
        if (c.endsLost)
            ::sigaction(SIGCHLD, &ignored, &kept);
        EXPECT_FALSE(createProject(project, c.position, "New", editor));
        if (c.endsLost)
            ::sigaction(SIGCHLD, &kept, nullptr);
        ui.registry = registry;

        EXPECT_EQ(project, before);
        EXPECT_TRUE(editor.calls.empty());
        // The converter's own message comes first.
        ASSERT_EQ(ui.messages.size(), c.noBrindle ? 2u : 1u);
        if (c.noBrindle) {
            EXPECT_EQ(ui.messages[0].text.rfind("Brindle has not been installed properly!\r\n", 0),
                      0u);
        }
        EXPECT_EQ(ui.messages.back(),
                  (platform::ScriptedPlatform::Message{
                      "VORN Pitchwright", "The new project could not be made: " + c.why,
                      platform::Icon::Exclamation, platform::Buttons::Ok}));
        EXPECT_EQ(testsupport::folderContents(temp), files);
        // The record is there, emptied, where a fresh folder was made.
        auto beside = testsupport::folderNamesShowingEmpty(home.path());
        std::erase(beside, ".temp-folders (empty)");
        EXPECT_EQ(beside, std::vector<std::string>{"temp"}) << "the fresh folder is removed";
    }
}

} // namespace
