// Project creation, the game's stadium table, the new project's texture slots and the scene
// defaults.
#include "stadium/ProjectCreation.h"

#include "platform/Platform.h"
#include "platform/SafeSave.h"
#include "platform/folder/FolderFiles.h"
#include "platform/folder/FolderRecord.h"
#include "platform/folder/FolderRemoval.h"
#include "platform/folder/FolderSwap.h"
#include "platform/folder/FolderSweep.h"
#include "platform/folder/LockHolder.h"
#include "platform/process/EndingSignals.h"
#include "platform/settings/InputFile.h"
#include "platform/settings/ProgramFolder.h"
#include "platform/settings/RegistryStandIn.h"
#include "stadium/OIFOps.h"
#include "stadium/fileOps.h"

#include <array>
#include <charconv>
#include <optional>

namespace stadium {

namespace {

constexpr const char* kTitle = "VORN Pitchwright";
// The title of the window that shows a new project's wait.
constexpr const char* kWaitTitle = "New project - waiting";
// How often a creation looks whether another one in its program folder has finished.
constexpr int kTurnPollMs = 50;

// The game's archive numbers: row r of the stadium table is item r + 2 of this list (items
// counted from 1); the leading 0 stands for the empty project.
constexpr std::string_view kArchiveNumbers =
    "0,1,3,5,8,9,12,13,15,17,20,21,23,25,28,30,31,33,36,39,43,45,47,49,50,52,53,55,56,58";

constexpr std::string_view kSlotTags =
    "tp00,tp01,tp02,tp03,tp04,tp05,SL00,SL01,SL02,gras,grsb,grsc,adba,adbb,adbc,abna,abnb,abnc,"
    "afla,aflb,aflc,hbna,hbnb,hbnc,hfla,hflb,hflc,rwa0,rwa1,rwa2,rwa3,rwh0,rwh1,rwh2,rwh3";

// The tags drovik extracts from a stadium's static texture archive, in this order.
constexpr std::array<const char*, 7> kExtractedTags = {"skcd", "tp00", "tp01", "tp02",
                                                       "tp03", "tp04", "tp05"};

struct StadiumRow {
    const char* displayName; // as the new-project list shows the stadium
    const char* modelFile;
    const char* staticTextureFile;
    const char* shadowFile;
    const char* skyFile;
    const char* textureFile;
    const char* extraFile; // a running track or goal nets, mostly empty
};

// The game's file names. Only the model and the static texture archive are ever read. Rows 1,
// 15 and 17 carry names of our own in the game's scheme, as do the shadow, sky, second texture
// archive and extra model names after row 0; nothing reads those columns.
constexpr StadiumRow kStadiums[kStadiumCount] = {
    {"Old Trafford", "OldTraffordOD__OldTrafford_od__model1019271080__.o",
     "OldTraffordODTexObj.texobj1019271060_static.fsh",
     "OldTraffordOD__OldTraffordShadow_od__model699920654296875__.o",
     "OldTraffordOD__Sky_OldTrafford_od__model1020214957__.o",
     "OldTraffordODTexObj.texobj1019271060__texture1019271124.fsh", ""},
    {"Riverside Park", "RiversideCD__Riverside_cd__model143866792280607__.o",
     "RiversideCDTexObj.texobj579677643138851_static.fsh",
     "RiversideCD__RiversideShadow_cd__model428039983156312__.o",
     "RiversideCD__Sky_Riverside_cd__model355113860732126__.o",
     "RiversideCDTexObj.texobj579677643138851__texture497024139000554.fsh",
     ""}, // names of our own in the game's scheme
    {"Olympia", "OlympiaOD__Olympia_od__model168670654296875__.o",
     "OlympiaODTexObj.texobj01397705078125_static.fsh",
     "OlympiaOD__OlympiaShadow_od__model996660373985585__.o",
     "OlympiaOD__Sky_Olympia_od__model850821798623684__.o",
     "OlympiaODTexObj.texobj01397705078125__texture839433572065959.fsh",
     "OlympiaOD__Track_Olympia_od__model289409732466735__.o"},
    {"Gerland", "GerlandSN__Gerland_sn__model36468505859375__.o",
     "GerlandSNTexObj.texobj953826904296875_static.fsh",
     "GerlandSN__GerlandShadow_sn__model685386478378248__.o",
     "GerlandSN__Sky_Gerland_sn__model352958284751805__.o",
     "GerlandSNTexObj.texobj953826904296875__texture861322386888628.fsh", ""},
    {"San Siro", "SanSiroCD__SanSiro_cd__model223480224609375__.o",
     "SanSiroCDTexObj.texobj928924560546875_static.fsh",
     "SanSiroCD__SanSiroShadow_cd__model746903666632779__.o",
     "SanSiroCD__Sky_SanSiro_cd__model370668915660014__.o",
     "SanSiroCDTexObj.texobj928924560546875__texture65887758100605.fsh",
     "SanSiroCD__Nets_SanSiro_cd__model5236754854921__.o"},
    {"Camp Nou", "CampNouCN__CampNou_cn__model688446044921875__.o",
     "CampNouCNTexObj.texobj872039794921875_static.fsh", "",
     "CampNouCN__Sky_CampNou_cn__model65714336180301__.o",
     "CampNouCNTexObj.texobj872039794921875__texture750219051533915.fsh", ""},
    {"Highbury", "HighburyOD__Highbury_od__model2965087890625__.o",
     "HighburyODTexObj.texobj873046875_static.fsh",
     "HighburyOD__HighburyShadow_od__model199184872366423__.o",
     "HighburyOD__Sky_Highbury_od__model831116129962724__.o",
     "HighburyODTexObj.texobj873046875__texture241501503958638.fsh", ""},
    {"Alpi", "AlpiCD__Alpi_cd__model94110107421875__.o",
     "AlpiCDTexObj.texobj250823974609375_static.fsh",
     "AlpiCD__AlpiShadow_cd__model13323402995439__.o",
     "AlpiCD__Sky_Alpi_cd__model525825396309424__.o",
     "AlpiCDTexObj.texobj250823974609375__texture791024924639737.fsh",
     "AlpiCD__Track_Alpi_cd__model442509136820909__.o"},
    {"Westfalen", "WestfalenOD__Westfalen_od__model169921875__.o",
     "WestfalenODTexObj.texobj76031494140625_static.fsh",
     "WestfalenOD__WestfalenShadow_od__model123262019582553__.o",
     "WestfalenOD__Sky_Westfalen_od__model135479952648249__.o",
     "WestfalenODTexObj.texobj76031494140625__texture975851476490834.fsh",
     "WestfalenOD__Nets_Westfalen_od__model894902344814868__.o"},
    {"Mestalla", "MestallaSN__Mestalla_sn__model208221435546875__.o",
     "MestallaSNTexObj.texobj55950927734375_static.fsh",
     "MestallaSN__MestallaShadow_sn__model268499646802098__.o",
     "MestallaSN__Sky_Mestalla_sn__model133376916420426__.o",
     "MestallaSNTexObj.texobj55950927734375__texture683390157244143.fsh", ""},
    {"Olimpico", "OlimpicoCD__Olimpico_cd__model72479248046875__.o",
     "OlimpicoCDTexObj.texobj99871826171875_static.fsh",
     "OlimpicoCD__OlimpicoShadow_cd__model648388715996406__.o",
     "OlimpicoCD__Sky_Olimpico_cd__model933514795100159__.o",
     "OlimpicoCDTexObj.texobj99871826171875__texture421728408878092.fsh",
     "OlimpicoCD__Track_Olimpico_cd__model453529137847432__.o"},
    {"BayArena", "BayArenaOD__BayArena_od__model971466064453125__.o",
     "BayArenaODTexObj.texobj256591796875_static.fsh",
     "BayArenaOD__BayArenaShadow_od__model13859671221734__.o",
     "BayArenaOD__Sky_BayArena_od__model649337866111058__.o",
     "BayArenaODTexObj.texobj256591796875__texture73380485246152.fsh", ""},
    {"Anfield", "AnfieldCD__Anfield_cd__model944976806640625__.o",
     "AnfieldCDTexObj.texobj455078125_static.fsh",
     "AnfieldCD__AnfieldShadow_cd__model435650323292949__.o",
     "AnfieldCD__Sky_Anfield_cd__model877957278793473__.o",
     "AnfieldCDTexObj.texobj455078125__texture184877533256162.fsh", ""},
    {"Princes", "PrincesCN__Princes_cn__model00225830078125__.o",
     "PrincesCNTexObj.texobj028350830078125_static.fsh", "",
     "PrincesCN__Sky_Princes_cn__model500739679385078__.o",
     "PrincesCNTexObj.texobj028350830078125__texture102458231711702.fsh", ""},
    {"Amsterdam", "AmsterdamCN__Amsterdam_cn__model217529296875__.o",
     "AmsterdamCNTexObj.texobj4451904296875_static.fsh", "",
     "AmsterdamCN__Sky_Amsterdam_cn__model885917514995905__.o",
     "AmsterdamCNTexObj.texobj4451904296875__texture440952374638158.fsh", ""},
    {"Harbour Road", "HarbourSN__Harbour_sn__model243881206354253__.o",
     "HarbourSNTexObj.texobj920794684246541_static.fsh",
     "HarbourSN__HarbourShadow_sn__model63583819474499__.o",
     "HarbourSN__Sky_Harbour_sn__model393437920738909__.o",
     "HarbourSNTexObj.texobj920794684246541__texture26193913570842.fsh",
     ""}, // names of our own in the game's scheme
    {"Stock", "StockOD__Stock_od__model623809814453125__.o",
     "StockODTexObj.texobj474395751953125_static.fsh",
     "StockOD__StockShadow_od__model29062065865377__.o",
     "StockOD__Sky_Stock_od__model62245524397523__.o",
     "StockODTexObj.texobj474395751953125__texture61476736324532.fsh", ""},
    {"Linden Park", "LindenOD__Linden_od__model846408176994643__.o",
     "LindenODTexObj.texobj336631070021412_static.fsh",
     "LindenOD__LindenShadow_od__model766505896921859__.o",
     "LindenOD__Sky_Linden_od__model991833341671378__.o",
     "LindenODTexObj.texobj336631070021412__texture467670844458709.fsh",
     ""}, // names of our own in the game's scheme
    {"France", "FranceCD__France_cd__model8856201171875__.o",
     "FranceCDTexObj.texobj334228515625_static.fsh",
     "FranceCD__FranceShadow_cd__model21279426618316__.o",
     "FranceCD__Sky_France_cd__model295472033597302__.o",
     "FranceCDTexObj.texobj334228515625__texture66273750121499.fsh", ""},
    {"Yokohama", "YokohamaCD__Yokohama_cd__model7119140625__.o",
     "YokohamaCDTexObj.texobj0831298828125_static.fsh",
     "YokohamaCD__YokohamaShadow_cd__model458558484170405__.o",
     "YokohamaCD__Sky_Yokohama_cd__model576522069934298__.o",
     "YokohamaCDTexObj.texobj0831298828125__texture157279011208784.fsh", ""},
    {"Seoul", "SeoulCD__Seoul_cd__model517303466796875__.o",
     "SeoulCDTexObj.texobj141998291015625_static.fsh",
     "SeoulCD__SeoulShadow_cd__model134856381669616__.o",
     "SeoulCD__Sky_Seoul_cd__model671500857390794__.o",
     "SeoulCDTexObj.texobj141998291015625__texture555220650240023.fsh", ""},
    {"Generic Olympic", "GenOlympicCD__GenOlympic_cd__model555633544921875__.o",
     "GenOlympicCDTexObj.texobj9556884765625_static.fsh",
     "GenOlympicCD__GenOlympicShadow_cd__model823034384409882__.o",
     "GenOlympicCD__Sky_GenOlympic_cd__model186714041387045__.o",
     "GenOlympicCDTexObj.texobj9556884765625__texture106567075565698.fsh",
     "GenOlympicCD__Track_GenOlympic_cd__model366629629948555__.o"},
    {"Generic Olympic", "GenOlympicCN__GenOlympic_cn__model82403564453125__.o",
     "GenOlympicCNTexObj.texobj9610595703125_static.fsh",
     "GenOlympicCN__GenOlympicShadow_cn__model251248913712076__.o",
     "GenOlympicCN__Sky_GenOlympic_cn__model518803103018086__.o",
     "GenOlympicCNTexObj.texobj9610595703125__texture301775595791653.fsh",
     "GenOlympicCN__Track_GenOlympic_cn__model996728860571173__.o"},
    {"Generic Square Closed", "GenSqClosedCD__GenSqClosed_cd__model3282470703125__.o",
     "GenSqClosedCDTexObj.texobj564300537109375_static.fsh",
     "GenSqClosedCD__GenSqClosedShadow_cd__model742283408051257__.o",
     "GenSqClosedCD__Sky_GenSqClosed_cd__model521144551465461__.o",
     "GenSqClosedCDTexObj.texobj564300537109375__texture695841294564903.fsh", ""},
    {"Generic Square Closed", "GenSqClosedCN__GenSqClosed_cn__model883392333984375__.o",
     "GenSqClosedCNTexObj.texobj943328857421875_static.fsh", "",
     "GenSqClosedCN__Sky_GenSqClosed_cn__model601445624991154__.o",
     "GenSqClosedCNTexObj.texobj943328857421875__texture968810425288143.fsh", ""},
    {"Generic Square Open", "GenSqOpenCD__GenSqOpen_cd__model567962646484375__.o",
     "GenSqOpenCDTexObj.texobj04522705078125_static.fsh",
     "GenSqOpenCD__GenSqOpenShadow_cd__model941192376652031__.o",
     "GenSqOpenCD__Sky_GenSqOpen_cd__model519199256430181__.o",
     "GenSqOpenCDTexObj.texobj04522705078125__texture746245761773206.fsh", ""},
    {"Generic Square Open", "GenSqOpenCN__GenSqOpen_cn__model524139404296875__.o",
     "GenSqOpenCNTexObj.texobj127410888671875_static.fsh", "",
     "GenSqOpenCN__Sky_GenSqOpen_cn__model857891876681516__.o",
     "GenSqOpenCNTexObj.texobj127410888671875__texture306905066589875.fsh", ""},
    {"Generic Oval", "GenSqOvalCD__GenSqOval_cd__model32257080078125__.o",
     "GenSqOvalCDTexObj.texobj08038330078125_static.fsh",
     "GenSqOvalCD__GenSqOvalShadow_cd__model496168661727043__.o",
     "GenSqOvalCD__Sky_GenSqOval_cd__model790579830650848__.o",
     "GenSqOvalCDTexObj.texobj08038330078125__texture271759142035043.fsh", ""},
    {"Generic Oval", "GenSqOvalCN__GenSqOval_cn__model20574951171875__.o",
     "GenSqOvalCNTexObj.texobj577392578125_static.fsh", "",
     "GenSqOvalCN__Sky_GenSqOval_cn__model386604192707012__.o",
     "GenSqOvalCNTexObj.texobj577392578125__texture441592561500273.fsh", ""},
};

std::vector<std::string_view> splitAtCommas(std::string_view text) {
    std::vector<std::string_view> items;
    for (;;) {
        const auto comma = text.find(',');
        items.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos)
            return items;
        text.remove_prefix(comma + 1);
    }
}

std::vector<StadiumTemplate> g_stadiumTemplates;

// The stadium's two-letter variant: the last two letters of the model's key, the part of its
// file name before "__" (OldTraffordOD__... gives OD).
std::string variantOf(std::string_view modelFile) {
    const auto key = modelFile.substr(0, modelFile.find("__"));
    return std::string(key.size() >= 2 ? key.substr(key.size() - 2) : key);
}

std::filesystem::path drovikPath() {
    return platform::shippedProgram("drovik");
}

// An install folder that the registry did not name reads as a lone separator; reading from it
// would look at the file system's root.
bool knownInstallFolder(std::string_view installDir) {
    return !installDir.empty() && installDir != "\\" && installDir != "/";
}

// Why a drovik run failed: how it ended, and after a blank line the last line it printed.
std::string drovikFailure(std::string_view what, const std::optional<platform::ChildEnd>& end) {
    if (!end) {
        const std::string reason = platform::current().startError();
        return "drovik could not be started to " + std::string(what) +
               (reason.empty() ? "" : " (" + reason + ")") + ".";
    }
    std::string text =
        "drovik could not " + std::string(what) + " (it " + fileOps::endText(*end) + ").";
    if (const auto line = fileOps::lastErrorLine(*end); !line.empty())
        text += "\r\n\r\n" + line;
    return text;
}

// Unpacks the stadium's archive into `folder` and extracts its pictures there. Empty text when
// done, else why not; the reason names the files as they would lie in `shownFolder`, the
// working folder that `folder` is to become.
std::string unpackStadium(const StadiumTemplate& row, const std::filesystem::path& archive,
                          const std::filesystem::path& folder,
                          const std::filesystem::path& shownFolder) {
    // The folder's own copy, saved as any file is; drovik unpacks the installed archive itself,
    // so a copy that fails changes nothing of what follows.
    platform::saveFileCopy(archive, folder / archive.filename());
    const auto drovik = drovikPath();
    auto end = fileOps::runHiddenAndWait(drovik, {"-u", archive.string()}, folder);
    if (!end || !end->succeeded())
        return drovikFailure("unpack " + archive.string(), end);
    const auto textures = (folder / row.staticTextureFile).string();
    for (const char* tag : kExtractedTags) {
        end = fileOps::runHiddenAndWait(drovik, {"-e", textures, tag}, folder);
        if (!end || !end->succeeded())
            return drovikFailure("extract the texture " + std::string(tag) + " from " +
                                     (shownFolder / row.staticTextureFile).string(),
                                 end);
    }
    return {};
}

// The folder that holds the working files: the working folder, made when missing, or the folder
// it links to. An empty path, with the reason in `why`, when it is no folder.
std::filesystem::path usableWorkingFolder(const std::filesystem::path& temp, std::string& why) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directory(temp, ec);
    if (!fs::is_directory(temp, ec)) {
        why = ec ? ec.message() : std::string("it is not a folder");
        return {};
    }
    // A link is kept: the folder it names is replaced, on that folder's file system.
    if (!fs::is_symlink(temp, ec))
        return temp;
    auto target = fs::canonical(temp, ec);
    if (ec)
        why = ec.message();
    return target;
}

// The fresh folder of a creation, removed with everything in it (and its lock given up) unless
// it took the working folder's place. What cannot be removed stays marked for the next sweep.
class FreshFolder {
public:
    explicit FreshFolder(std::filesystem::path path) : m_path(std::move(path)) {}
    ~FreshFolder() {
        if (!m_path.empty()) {
            platform::removeFolder(m_path);
            platform::releaseFolder(m_path);
        }
    }
    FreshFolder(const FreshFolder&) = delete;
    FreshFolder& operator=(const FreshFolder&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    void keep() { m_path.clear(); }

private:
    std::filesystem::path m_path;
};

// What a creation that must wait for the turn says: who makes another new project in the
// program folder (the process that holds the turn, when the system tells it), the folder on a
// line of its own so that it shows whole, and what Cancel does.
std::string turnWaitText(const std::filesystem::path& programFolder,
                         const std::optional<pid_t>& holder) {
    return "Another Pitchwright (or the batch tool)" +
           (holder ? ", process " + std::to_string(*holder) + "," : std::string()) +
           " is making a new project in the same program folder:\n" + programFolder.string() +
           "\nThis new project is made as soon as that one is done. Cancel gives this one up.";
}

// What a creation says while another program holds a lock on `what`, shown as `path`: nothing
// changes until that program lets go.
std::string lockWaitText(std::string_view what, const std::filesystem::path& path,
                         const std::optional<pid_t>& holder) {
    return "Another program" +
           (holder ? ", process " + std::to_string(*holder) + "," : std::string()) +
           " has locked " + std::string(what) + ":\n" + path.string() +
           "\nThis new project is made as soon as it lets go. Cancel gives this one up.";
}

// The wait for a lock on the working folder itself (a user's flock, a backup tool): the folder
// cannot be put aside until that program lets go.
std::string folderLockWaitText(const std::filesystem::path& temp,
                               const std::optional<pid_t>& holder) {
    return lockWaitText("the working folder", temp, holder);
}

// The wait for a lock on the record of the new projects' folders beside the working folder: no
// folder can be noted in it until that program lets go.
std::string recordLockWaitText(const std::filesystem::path& record,
                               const std::optional<pid_t>& holder) {
    return lockWaitText("the record of the new projects' folders", record, holder);
}

// A wait for a lock another process holds, said at once and again naming that process once the
// lookup tells it; each round lets the user give it up. Where the platform offers no Cancel (the
// batch tool, given up only by ending it), the wait blocks in the system once it has said all it
// will: a wait that polls would only keep the processor awake.
class LockWaiting {
public:
    using Text = std::string (*)(const std::filesystem::path&, const std::optional<pid_t>&);
    LockWaiting(Text text, std::filesystem::path shown) : m_text(text), m_shown(std::move(shown)) {}

    /// One round of the wait for the lock on `locked`: what the wait does next.
    platform::LockWaitStep round(const std::filesystem::path& locked) {
        auto& ui = platform::current();
        if (!m_scope) {
            m_scope.emplace(kWaitTitle, m_text(m_shown, std::nullopt));
            m_lookup.emplace(locked);
        } else if (!m_named) {
            if (const auto holder = m_lookup->holder()) {
                ui.waitShow(kWaitTitle, m_text(m_shown, holder));
                m_named = true;
            }
        }
        if (!ui.waitHasCancel() && (m_named || m_lookup->over()))
            return platform::LockWaitStep::Block;
        if (!ui.waitGoesOn()) {
            m_givenUp = true;
            return platform::LockWaitStep::GiveUp;
        }
        ui.sleepMs(kTurnPollMs);
        return platform::LockWaitStep::TryAgain;
    }
    bool givenUp() const { return m_givenUp; }
    /// Takes the wait down.
    void end() { m_scope.reset(); }

private:
    Text m_text;
    std::filesystem::path m_shown;
    std::optional<platform::WaitScope> m_scope;
    std::optional<platform::HolderLookup> m_lookup;
    bool m_named = false;
    bool m_givenUp = false;
};

// Takes the turn of the creations in `place` into `turn`. While another process has it, the
// wait says so at once, and the turn is tried again until it is free; false when the user gave
// the wait up (nothing has changed then).
bool takeTurn(std::optional<platform::FolderTurn>& turn, const std::filesystem::path& place,
              const std::filesystem::path& programFolder) {
    turn.emplace(place, false);
    // The turn is a lock on the folder that holds the working folder: its holder is named.
    LockWaiting waiting(turnWaitText, programFolder);
    while (turn->busy()) {
        const auto step = waiting.round(platform::parentOf(place));
        if (step == platform::LockWaitStep::GiveUp)
            return false;
        // Waited for outside the ending signals' hold: ending the program ends the wait.
        turn.emplace(place, step == platform::LockWaitStep::Block);
    }
    return true;
}

} // namespace

std::filesystem::path workingFolder() {
    const auto home = platform::programFolder();
    return home.empty() ? home : home / "temp";
}

std::string sweepWorkingFolders() {
    // Creations make their folders beside the folder a linked working folder names; nothing is
    // made here, not even a missing working folder.
    namespace fs = std::filesystem;
    const auto temp = workingFolder();
    std::error_code ec;
    if (temp.empty())
        return {};
    if (!fs::is_symlink(temp, ec))
        return platform::sweepFoldersBeside(temp);
    const auto target = fs::canonical(temp, ec);
    return ec ? std::string() : platform::sweepFoldersBeside(target);
}

std::vector<StadiumTemplate> buildStadiumTable() {
    std::vector<StadiumTemplate> table;
    table.reserve(kStadiumCount);
    for (int row = 0; row < kStadiumCount; ++row) {
        const StadiumRow& s = kStadiums[row];
        table.push_back({s.modelFile, s.staticTextureFile, s.shadowFile, s.skyFile, s.textureFile,
                         s.extraFile, "stad" + std::to_string(stadiumFileNumber(row)) + ".big"});
    }
    return table;
}

std::vector<std::string> stadiumListTexts() {
    std::vector<std::string> texts{"None [No template]"};
    const auto table = buildStadiumTable();
    for (int row = 0; row < kStadiumCount; ++row)
        texts.push_back(std::string(kStadiums[row].displayName) + " (" +
                        variantOf(kStadiums[row].modelFile) + ") - " +
                        table[static_cast<std::size_t>(row)].archiveFile);
    return texts;
}

std::vector<TextureSlot> newTextureSlots() {
    std::vector<TextureSlot> slots;
    for (const auto tag : splitAtCommas(kSlotTags))
        slots.push_back(TextureSlot{std::string(tag), 0, {}});
    return slots;
}

int stadiumFileNumber(int row) {
    const auto items = splitAtCommas(kArchiveNumbers);
    if (row < -1 || row + 1 >= static_cast<int>(items.size()))
        return 0;
    const auto item = items[static_cast<std::size_t>(row + 1)];
    int number = 0;
    std::from_chars(item.data(), item.data() + item.size(), number);
    return number;
}

SceneSettings defaultSceneSettings() {
    SceneSettings scene;
    scene.lineBlue = 255;
    const auto view = [](const char* name, float x, float y, float z, bool ax, bool ay,
                         float angle) {
        Viewpoint v;
        v.name = name;
        v.posX = x;
        v.posY = y;
        v.posZ = z;
        v.axisX = ax;
        v.axisY = ay;
        v.angle = angle;
        return v;
    };
    scene.viewpoints = {
        view("Top", 0, 30000, 0, true, false, -1.57f),
        view("Panoramic", -6500, 7000, 10000, true, true, -0.74f),
        view("Centre", 0, 1000, 0, false, false, 0),
        view("Elevated", 0, 6000, 6000, true, false, -0.74f),
        view("Front", 0, 2000, 15000, false, false, 0),
        view("Right", -15000, 3000, 0, false, true, -1.57f),
    };
    scene.viewpointCount = static_cast<std::int16_t>(scene.viewpoints.size());
    return scene;
}

const std::vector<StadiumTemplate>& stadiumTemplates() {
    return g_stadiumTemplates;
}

std::optional<Project> createProject(Project& project, int listPosition, std::string_view name,
                                     EditorServices& editor) {
    auto& ui = platform::current();
    const auto notMade = [&ui](const std::string& why) {
        ui.messageBox(kTitle, "The new project could not be made: " + why,
                      platform::Icon::Exclamation, platform::Buttons::Ok);
        return std::nullopt;
    };
    // Positions past the table have no stadium: they give the empty project.
    const bool fromStadium = listPosition >= 1 && listPosition <= kStadiumCount;
    const int row = fromStadium ? listPosition - 1 : -1;
    g_stadiumTemplates = buildStadiumTable();
    // What a stadium needs from the game is looked at before anything is unpacked.
    std::filesystem::path archive;
    if (fromStadium) {
        const auto installDir = fileOps::getGameInstallDir();
        if (!knownInstallFolder(installDir))
            return notMade("the game's install folder is not known. It is named in " +
                           platform::registrySetting(fileOps::kGameInstallDir) + ".");
        archive = std::filesystem::path(installDir) / "data" /
                  ("stad" + std::to_string(stadiumFileNumber(row)) + ".big");
        if (!platform::isInputFile(archive))
            return notMade("the stadium archive " + archive.string() + " was not found.");
    }

    // The new project is built apart and takes the open one's place only once it is complete.
    Project made;
    made.name = std::string(name);
    made.baseStadium = static_cast<std::int16_t>(row);
    made.polygons = newPolygonList();
    made.scene = defaultSceneSettings();
    made.textures = newTextureSlots();

    // The new project's working files are made in a fresh folder beside the working folder, and
    // it takes the working folder's place only once the project is made: a creation that fails
    // leaves the open project's pictures and preview files as they were. An empty project needs
    // nothing from the working folder, so one that cannot be used is only reported; a stadium
    // cannot be unpacked without it.
    const auto temp = workingFolder();
    std::string why = temp.empty() ? platform::noProgramFolderReason() : "";
    const auto place = temp.empty() ? temp : usableWorkingFolder(temp, why);
    // Creations in one working folder take turns: a second one waits here until the first is
    // done, so that the working folder always holds one project's files. A wait the user gives
    // up makes no project, and no message follows: the user chose it. What creations killed
    // before they finished left beside it goes first; what cannot go stays for the next sweep,
    // and the creation is not held up by it.
    std::optional<platform::FolderTurn> turn;
    // Another program's lock on the record of the creations' folders is waited for as one on
    // the working folder is, before the sweep, which would otherwise find it locked.
    const auto record =
        platform::parentOf(place) / platform::recordNameFor(place.filename().string());
    LockWaiting recordWaiting(recordLockWaitText, record);
    const platform::LockWait waitForRecord = [&recordWaiting](const std::filesystem::path& locked,
                                                              bool) {
        return recordWaiting.round(locked);
    };
    const auto recordWaitGivenUp = [&recordWaiting] {
        recordWaiting.end();
        return recordWaiting.givenUp();
    };
    if (!place.empty()) {
        if (!takeTurn(turn, place, temp.parent_path()))
            return std::nullopt;
        platform::waitForRecordOf(place, nullptr, waitForRecord);
        if (recordWaitGivenUp())
            return std::nullopt;
        // Nobody reads this sweep's line: what it leaves as it is, the next start names.
        platform::sweepFoldersBeside(*turn, false);
    }
    FreshFolder fresh(place.empty() ? place
                                    : platform::makeFolderBeside(place, &why, waitForRecord));
    if (recordWaitGivenUp())
        return std::nullopt;
    if (!place.empty() && fresh.path().empty())
        why = "no folder can be made beside it (" + why + ")";
    const auto unusable = [&](const std::string& reason) {
        return "working folder " + (temp.empty() ? std::string() : temp.string() + " ") +
               "cannot be used: " + reason + ". Nothing was deleted.";
    };
    if (fresh.path().empty()) {
        if (fromStadium)
            return notMade("the " + unusable(why));
        ui.messageBox(kTitle, "The " + unusable(why), platform::Icon::Exclamation,
                      platform::Buttons::Ok);
    }
    if (!fromStadium) {
        made.oif = OIFOps::newEmptyOif();
    } else {
        const auto& stadium = g_stadiumTemplates[static_cast<std::size_t>(row)];
        if (const auto failed = unpackStadium(stadium, archive, fresh.path(), temp);
            !failed.empty())
            return notMade(failed);
        // The converter and the reader have said why when they fail.
        const auto converted = fresh.path() / "stadium.oif";
        if (!OIFOps::convertOToOif(fresh.path() / stadium.modelFile, converted))
            return notMade("the stadium's model " + stadium.modelFile +
                           " could not be converted to OIF.");
        made.oif = readOifFile(converted);
        if (made.oif.fileType.empty())
            return notMade("the converted model " + (temp / "stadium.oif").string() +
                           " could not be read.");
    }
    // What of the old working folder cannot go where it belongs is told once the project is made.
    std::string stayed;
    if (!fresh.path().empty()) {
        // Another program's lock on the working folder is waited for as the turn is.
        LockWaiting waiting(folderLockWaitText, temp);
        const auto old = platform::swapFolderIn(
            place, fresh.path(), &why, [&](const std::filesystem::path& locked, bool again) {
                return locked == record ? waitForRecord(locked, again) : waiting.round(locked);
            });
        waiting.end();
        if (waiting.givenUp() || recordWaitGivenUp())
            return std::nullopt;
        if (!old.empty()) {
            fresh.keep();
            stayed = platform::retireFolder(old, place);
            platform::releaseFolder(old);
        } else {
            const auto failed = unusable("it could not be replaced by the new one (" + why + ")");
            if (fromStadium)
                return notMade("the " + failed);
            ui.messageBox(kTitle, "The " + failed, platform::Icon::Exclamation,
                          platform::Buttons::Ok);
        }
    }

    project = std::move(made);
    editor.setObjectBoxDoIt(false);
    editor.refreshPartsInterface();
    editor.setObjectBoxDoIt(true);
    editor.selectFirstTextureSlot();
    if (!stayed.empty())
        ui.messageBox(kTitle, "The new project was made, but " + stayed + ".",
                      platform::Icon::Exclamation, platform::Buttons::Ok);
    return project;
}

} // namespace stadium
