// Driving Brindle: the front-ends' checks and messages, the request order both ways (seen by a
// logging fake converter), converters that fail, die or refuse, and the Rhinoceros 3 lookup.
#include "platform/settings/ProgramFolder.h"
#include "platform/settings/RegistryStandIn.h"
#include "stadium/CloseWindow.h"
#include "stadium/OIFOps.h"
#include "stadium/mdlBrindleAuto.h"
#include "tests/common/test_support.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace stadium;
namespace fs = std::filesystem;
using Message = platform::ScriptedPlatform::Message;

namespace {

// The value under this key names the folder that holds the converter. Tests set it or clear it in
// ui.registry.
const std::string kBrindleKey = "HKEY_CURRENT_USER\\Software\\Varnholt\\Brindle\\InstallPath";

// Prepared input and expected-output files under the test data folder.
fs::path standin(const std::string& name) {
    return testsupport::testDataDir() / "standins" / name;
}

// Source model. A round trip through the real converter must reproduce its bytes exactly.
const fs::path kModel = testsupport::testDataDir() / "stadium" / "merge_tags.oif";

// A shebang plus mode 0755 lets the converter start the script as if it were the program itself.
void writeScript(const fs::path& path, const std::string& body) {
    testsupport::writeFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

// A converter that logs every request beside itself and answers as a content wizard would,
// reporting failure with the progress text "fake log".
const char* kLoggingConverter = R"(log="$(dirname "$0")/requests.log"
armed=0
while IFS= read -r line; do
  printf '%s\n' "$line" >> "$log"
  case "$line" in
    "CALL ShowWizard") armed=1; echo OK ;;
    "GET WizIns.cmdNext.Enabled")
      if [ $armed = 1 ]; then armed=0; echo "VALUE false"; else echo "VALUE true"; fi ;;
    "GET WizIns.LastSuccess") echo "VALUE false" ;;
    "GET WizIns.txtExpProgress.text") printf '%s\n' 'VALUE fake\r\nlog' ;;
    GET*) echo "VALUE" ;;
    *) echo OK ;;
  esac
done
)";

// blanks() gives a folder with a space in its name, to show such paths pass through intact.
// useFake puts a script named brindle in a folder that also has a blank, and sets the key with a
// trailing slash. expectFailure scripts the critical message that carries the converter's status
// log.
class BrindleAutoTest : public testsupport::ScriptedTest {
protected:
    testsupport::TempDir dir;
    fs::path blanks() {
        fs::create_directories(dir / "with blank");
        return dir / "with blank";
    }
    void useRealBrindle() { ui.registry[kBrindleKey] = testsupport::binDir().string(); }
    fs::path useFake(const std::string& body) {
        const auto folder = dir / "fake converter";
        writeScript(folder / "brindle", body);
        ui.registry[kBrindleKey] = folder.string() + "/";
        return folder;
    }
    void expectFailure(const std::string& log) {
        ui.expectMessage({"VORN Pitchwright", "Failed, Status log: \r\n" + log,
                          platform::Icon::Critical, platform::Buttons::Ok},
                         platform::Answer::Ok);
    }
};

// Converting the model to O must give the prepared stadium.o, and converting back must give the
// model's bytes. A started process id must be recorded.
TEST_F(BrindleAutoTest, RealConverterBothWaysKeepsTheBytes) {
    useRealBrindle();
    const auto folder = blanks();
    OIFOps::convertOifToO(kModel, folder / "model one.o");
    EXPECT_EQ(testsupport::readFile(folder / "model one.o"),
              testsupport::readFile(standin("stadium.o")));
    OIFOps::convertOToOif(folder / "model one.o", folder / "back again.oif");
    EXPECT_EQ(testsupport::readFile(folder / "back again.oif"), testsupport::readFile(kModel));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_NE(CloseWindow::startedProcessId(), 0);
}

// A failed O-to-OIF conversion shows the converter's own text and leaves the existing target
// untouched.
TEST_F(BrindleAutoTest, CorruptOFileFailsWithBrindlesLogAndKeepsTheTarget) {
    useRealBrindle();
    testsupport::writeFile(dir / "old.oif", "old target");
    expectFailure("Conversion failed: the .o file's CRC does not match its contents");
    OIFOps::convertOToOif(standin("bad_crc.o"), dir / "old.oif");
    EXPECT_EQ(testsupport::readFile(dir / "old.oif"), "old target");

    // A refused OIF gets a different message, titled with the converter's name. No O file is made,
    // and the refusal is kept as the status log.
    testsupport::writeFile(dir / "bad.oif", "not an OIF file");
    ui.expectMessage(
        {"Brindle", "No O file has been made!", platform::Icon::Exclamation, platform::Buttons::Ok},
        platform::Answer::Ok);
    OIFOps::convertOifToO(dir / "bad.oif", dir / "out.o");
    EXPECT_FALSE(fs::exists(dir / "out.o"));
    EXPECT_EQ(mdlBrindleAuto::brindleStatusLog(),
              "Conversion failed: the OIF file is refused: Invalid OIF file!");
}

// A missing O file and a folder given as OIF are rejected before any start. The absent
// requests.log proves the converter never ran.
TEST_F(BrindleAutoTest, ChecksBeforeAnyStart) {
    const auto folder = useFake(kLoggingConverter);
    ui.expectMessage(
        {"VORN Pitchwright", "Invalid O File", platform::Icon::None, platform::Buttons::Ok},
        platform::Answer::Ok);
    OIFOps::convertOToOif(dir / "missing.o", dir / "out.oif");
    ui.expectMessage(
        {"VORN Pitchwright", "Invalid OIF File", platform::Icon::None, platform::Buttons::Ok},
        platform::Answer::Ok);
    OIFOps::convertOifToO(dir.path(), dir / "out.o"); // a folder is no normal file
    EXPECT_FALSE(fs::exists(folder / "requests.log"));

    // No folder from the registry: the message says where brindle was looked for (beside the
    // program, never in the program folder) and which setting names its folder.
    ui.registry.clear();
    // With the registry cleared, the message names the program's own folder as the place searched
    // and tells which setting names the converter's folder.
    const testsupport::ProgramHome home(dir / "home");
    const std::string missing =
        "Brindle has not been installed properly!\r\n\r\nNo brindle was found in " +
        testsupport::binDir().string() + ". The folder that holds it is named in " +
        platform::registryFile().string() +
        ", section [HKEY_CURRENT_USER], key Software\\Varnholt\\Brindle\\InstallPath.";
    // One identical message is scripted for each of the two conversions that follow. brindlePath
    // stays empty afterwards.
    for (int i = 0; i < 2; ++i)
        ui.expectMessage(
            {"VORN Pitchwright", missing, platform::Icon::Critical, platform::Buttons::Ok},
            platform::Answer::Ok);
    OIFOps::convertOToOif(standin("stadium.o"), dir / "out.oif");
    OIFOps::convertOifToO(kModel, dir / "out.o");
    EXPECT_EQ(mdlBrindleAuto::brindlePath(), "");

    // Without an executable's folder (/proc/self/exe unreadable) there is no shipped brindle,
    // and the message says why instead of naming a folder.
    platform::readExecutableThrough(dir / "no-such-link");
    ui.expectMessage({"VORN Pitchwright",
                      "Brindle has not been installed properly!\r\n\r\nNo brindle was found: the "
                      "running program's own folder is not known, /proc/self/exe cannot be read. "
                      "The folder that holds it is named in " +
                          platform::registryFile().string() +
                          ", section [HKEY_CURRENT_USER], key "
                          "Software\\Varnholt\\Brindle\\InstallPath.",
                      platform::Icon::Critical, platform::Buttons::Ok},
                     platform::Answer::Ok);
    OIFOps::convertOToOif(standin("stadium.o"), dir / "out.oif");
    platform::readExecutableThrough({});
}

// The fake logs each request in order. Paths with blanks are sent unescaped after SET. In the
// O-to-OIF direction the first poll of cmdNext.Enabled answers true, so there is one poll. In the
// other direction, CALL ShowWizard arms the script: the first poll answers false and the second
// true, so the log shows polling until the button is enabled, then disabling it and hiding.
// LastSuccess is false both ways.
TEST_F(BrindleAutoTest, RequestsComeInTheWizardsOrderBothWays) {
    const auto folder = useFake(kLoggingConverter);
    const auto o = blanks() / "in put.o";
    const auto oif = blanks() / "out put.oif";
    testsupport::writeFile(o, "anything");
    testsupport::writeFile(oif, "anything");
    // The progress text arrives as the escaped line "fake\r\nlog" and must reach the message with
    // a real CR LF.
    expectFailure("fake\r\nlog");
    OIFOps::convertOToOif(o, oif);
    // A failed OIF-to-O conversion gives this message instead, but still keeps the status log.
    ui.expectMessage(
        {"Brindle", "No O file has been made!", platform::Icon::Exclamation, platform::Buttons::Ok},
        platform::Answer::Ok);
    OIFOps::convertOifToO(oif, o);
    EXPECT_EQ(mdlBrindleAuto::brindleStatusLog(), "fake\r\nlog");
    EXPECT_EQ(testsupport::readFile(folder / "requests.log"),
              "SET WizIns.optConverttoOIF.value true\n"
              "CALL WizIns.GotoNextSlide\n"
              "CALL WizIns.LoadPlugin quillmoor\n"
              "SET WizIns.txtExpO " +
                  o.string() +
                  "\n"
                  "SET WizIns.txtExpOIF " +
                  oif.string() +
                  "\n"
                  "CALL WizIns.GotoNextSlide\n"
                  "GET WizIns.cmdNext.Enabled\n"
                  "SET WizIns.cmdNext.Enabled false\n"
                  "CALL WizIns.Hide\n"
                  "GET WizIns.LastSuccess\n"
                  "GET WizIns.txtExpProgress.text\n"
                  "SET WizIns.optConverttoO.value true\n"
                  "CALL WizIns.GotoNextSlide\n"
                  "CALL WizIns.LoadPlugin quillmoor\n"
                  "SET WizIns.txtImpOIF " +
                  oif.string() +
                  "\n"
                  "SET WizIns.txtImpO " +
                  o.string() +
                  "\n"
                  "CALL WizIns.GotoNextSlide\n"
                  "SET WizIns.optOFileAttached.value true\n"
                  "CALL ShowWizard\n"
                  "GET WizIns.cmdNext.Enabled\n"
                  "GET WizIns.cmdNext.Enabled\n"
                  "SET WizIns.cmdNext.Enabled false\n"
                  "CALL WizIns.Hide\n"
                  "GET WizIns.LastSuccess\n"
                  "GET WizIns.txtExpProgress.text\n");
}

// The script answers three requests and then exits on reading the fourth. By the order above, the
// fourth is SET WizIns.txtExpO, so that is the request the message names as unanswered.
TEST_F(BrindleAutoTest, ConvertersThatDieRefuseOrCannotStartEndTheWait) {
    const auto o = dir / "in.o";
    testsupport::writeFile(o, "anything");
    // Dies while the conversion runs: after reading the request that sets the target.
    useFake("read a; echo OK; read b; echo OK; read c; echo OK; read d; exit 3\n");
    expectFailure("Brindle closed its output before it answered \"SET WizIns.txtExpO " +
                  o.string() + "\".");
    OIFOps::convertOToOif(o, dir / "out.oif");

    // An "ERROR" reply to the first request ends the conversion. The message quotes the request
    // and the text after "ERROR ".
    useFake("read a; echo 'ERROR no such wizard'; cat > /dev/null\n");
    expectFailure("Brindle refused \"SET WizIns.optConverttoOIF.value true\": no such wizard");
    OIFOps::convertOToOif(o, dir / "out.oif");

    // Gone before the first request: writing to it must not end this program.
    useFake("exit 0\n");
    ui.lenient = true;
    OIFOps::convertOToOif(o, dir / "out.oif");
    ASSERT_EQ(ui.messages.size(), 3u);
    EXPECT_EQ(ui.messages[2].text.rfind("Failed, Status log: \r\nBrindle ", 0), 0u);

    // A folder that does not exist gives two messages. First comes an "Error" naming the command
    // line with /automation. Then comes the status log with the system's reason, ENOENT, and the
    // setting to correct. No target is made.
    ui.registry[kBrindleKey] = (dir / "nowhere").string();
    OIFOps::convertOToOif(o, dir / "out.oif");
    ASSERT_EQ(ui.messages.size(), 5u);
    EXPECT_EQ(ui.messages[3].title, "Error");
    EXPECT_EQ(ui.messages[3].text, "Could not start process: " +
                                       (dir / "nowhere" / "brindle").string() + " /automation");
    // The system's reason, then the setting that names the folder.
    EXPECT_EQ(ui.messages[4].text,
              "Failed, Status log: \r\nBrindle could not be started: " +
                  (dir / "nowhere" / "brindle").string() + " (" + std::strerror(ENOENT) +
                  "; its folder is named in " + platform::registryFile().string() +
                  ", section [HKEY_CURRENT_USER], key Software\\Varnholt\\Brindle\\InstallPath)");
    EXPECT_FALSE(fs::exists(dir / "out.oif"));

    // A folder named by a relative path would be one of the current folder: a brindle lying
    // there is never run, and the line says so and what to write in the setting instead.
    writeScript(dir / "tools" / "brindle", "touch \"$0.ran\"; cat > /dev/null\n");
    const testsupport::CurrentFolder current(dir.path());
    ui.registry[kBrindleKey] = "tools";
    OIFOps::convertOToOif(o, dir / "out.oif");
    ASSERT_EQ(ui.messages.size(), 7u);
    EXPECT_EQ(
        ui.messages[6].text,
        "Failed, Status log: \r\nBrindle could not be started: tools/brindle (it is named by a "
        "relative path, which is not taken from the current folder: write the folder's full "
        "path in " +
            platform::registryFile().string() +
            ", section [HKEY_CURRENT_USER], key Software\\Varnholt\\Brindle\\InstallPath)");
    EXPECT_FALSE(fs::exists(dir / "tools" / "brindle.ran"));
}

// The file name is joined to brindlePath, and a separator is added only when the folder does not
// already end in "/" or "\". An empty folder gives "/brindle".
TEST_F(BrindleAutoTest, ExecutablePathGetsOneSeparator) {
    const struct {
        std::string folder;
        std::string want;
    } cases[] = {
        {"/opt/brindle", "/opt/brindle/brindle"},
        {"/opt/brindle/", "/opt/brindle/brindle"},
        {"C:\\Brindle\\", "C:\\Brindle\\brindle"},
        {"", "/brindle"},
    };
    for (const auto& c : cases) {
        mdlBrindleAuto::brindlePath() = c.folder;
        EXPECT_EQ(mdlBrindleAuto::brindleExecutable().string(), c.want);
    }
    // With only brindle.exe present it is chosen. Once brindle exists beside it, brindle is
    // preferred.
    testsupport::writeFile(dir / "brindle.exe", "");
    mdlBrindleAuto::brindlePath() = dir.path().string();
    EXPECT_EQ(mdlBrindleAuto::brindleExecutable(), dir / "brindle.exe");
    testsupport::writeFile(dir / "brindle", "");
    EXPECT_EQ(mdlBrindleAuto::brindleExecutable(), dir / "brindle");
}

// getRhinoExePath reads MostRecent, then that version's Install\Path. It returns folder +
// rhino3.exe only when that file exists, and "" otherwise.
TEST_F(BrindleAutoTest, RhinoPathNeedsARegistryFolderWithTheFile) {
    const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\McNeel\\Rhinoceros\\3.0\\";
    // A rhino3.exe in the current folder is never taken when the registry names no folder.
    const auto before = fs::current_path();
    fs::current_path(dir.path());
    testsupport::writeFile(dir / "rhino3.exe", "");
    EXPECT_EQ(mdlBrindleAuto::getRhinoExePath(), "");
    // Restores the current folder so later tests are not run from the temporary one.
    fs::current_path(before);

    // With the registry naming the folder that holds rhino3.exe, the full path is returned. A
    // folder without the file gives "".
    ui.registry[key + "MostRecent"] = "3.0";
    ui.registry[key + "3.0\\Install\\Path"] = dir.path().string() + "/";
    EXPECT_EQ(mdlBrindleAuto::getRhinoExePath(), (dir / "rhino3.exe").string());
    ui.registry[key + "3.0\\Install\\Path"] = (dir / "empty").string() + "/";
    EXPECT_EQ(mdlBrindleAuto::getRhinoExePath(), "");
}

// Escaping doubles each backslash and writes CR and LF as \r and \n, and unescaping reverses it. A
// trailing lone backslash is kept as is, and a backslash before any other character yields that
// character.
TEST(BrindleLineText, EscapesRoundTrip) {
    const struct {
        std::string text;
        std::string line;
    } cases[] = {
        {"plain", "plain"},
        {"a\\b", "a\\\\b"},
        {"one\r\ntwo", "one\\r\\ntwo"},
        {"C:\\dir with blank\\x.o", "C:\\\\dir with blank\\\\x.o"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mdlBrindleAuto::escapeLineText(c.text), c.line);
        EXPECT_EQ(mdlBrindleAuto::unescapeLineText(c.line), c.text);
    }
    EXPECT_EQ(mdlBrindleAuto::unescapeLineText("end\\"), "end\\");
    EXPECT_EQ(mdlBrindleAuto::unescapeLineText("\\q"), "q");
}

} // namespace
