// The machine folder choice: the working directory when it holds "tando.ini", else the
// operator's folder under $XDG_CONFIG_HOME or ~/.config, created once from the installed one.
#include "console/machine_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty text, so a missing copy shows up as a failed
// comparison with its expected content.
std::string Read(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Creates the missing parent folders first, so a case can name a deep path such as
// xdg/tando/tando.ini directly. The temporary stream closes at the end of its statement, so the
// text is on disk before the code under test looks for it.
void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// A scratch root: cwd/, home/, xdg/ and an installed folder share/tando with two machine
// files and a sample program.
struct Scratch {
  // The process id keeps test processes running at the same time apart. Tests within one process
  // reuse the same path, so the constructor clears it first, in case an earlier run left files
  // there.
  fs::path root = fs::temp_directory_path() /
                  ("tando_machine_folder_" + std::to_string(::getpid()));
  MachineFolderPlaces places;

  Scratch() {
    fs::remove_all(root);
    fs::create_directories(root / "cwd");
    fs::create_directories(root / "home");
    Write(root / "share/tando/tando.ini", "installed ini\n");
    Write(root / "share/tando/tando.tll", "installed tll\n");
    Write(root / "share/tando/square.txt", "G0 X0\n");
    // Filled by position, and all four are strings, so a swapped pair would still compile. The xdg
    // folder is only named here, not created: a first start has to make it as well as the tando
    // folder inside it.
    places = {(root / "cwd").string(), (root / "xdg").string(), (root / "home").string(),
              (root / "share/tando").string()};
  }
  ~Scratch() { fs::remove_all(root); }
};

struct Case {
  const char* name;
  std::function<void(Scratch&)> arrange;
  const char* configDir;  // relative to the scratch root; "" is the working directory
  bool created;
  bool error;
};
// Found by GoogleTest through argument-dependent lookup; failures then show the row's name instead
// of its raw bytes.
void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }

class MachineFolderTest : public ::testing::TestWithParam<Case> {};

TEST_P(MachineFolderTest, ChoosesAndCreates) {
  const Case& row = GetParam();
  Scratch scratch;
  // Must come before the choice, since a row may change the files on disk, the places passed in,
  // or both.
  row.arrange(scratch);
  const MachineFolder folder = ChooseMachineFolder(scratch.places);

  // An empty configDir stays empty; joining it to the root would give the scratch root instead.
  const std::string expected =
      *row.configDir ? (scratch.root / row.configDir).string() : std::string();
  EXPECT_EQ(folder.configDir, expected);
  EXPECT_EQ(folder.created, row.created);
  EXPECT_EQ(!folder.error.empty(), row.error) << folder.error;
  // A notice is expected exactly when a folder was created or an error occurred; a silent choice
  // has none.
  EXPECT_EQ(MachineFolderNotice(folder).empty(), !row.created && !row.error);
  if (row.created) {
    EXPECT_EQ(Read(scratch.root / row.configDir / "tando.ini"), "installed ini\n");
    EXPECT_EQ(Read(scratch.root / row.configDir / "tando.tll"), "installed tll\n");
    EXPECT_EQ(Read(scratch.root / row.configDir / "square.txt"), "G0 X0\n");
  }
  // No half-made copy is left beside the folder.
  for (const char* base : {"xdg", "home/.config"}) {
    // The base may be absent, or a plain file as in UncreatableFolderReported, and iterating over
    // either would throw.
    if (!fs::is_directory(scratch.root / base)) continue;
    for (const auto& entry : fs::directory_iterator(scratch.root / base)) {
      EXPECT_EQ(entry.path().filename(), "tando");
    }
  }
}

// With nothing installed or no home to use, the working directory is kept without an error. Only a
// folder that cannot be made, here because a file occupies the xdg path, reports one.
INSTANTIATE_TEST_SUITE_P(
    Rows, MachineFolderTest,
    ::testing::Values(
        Case{"IniInWorkingDirectory",
             [](Scratch& s) { Write(s.root / "cwd/tando.ini", "local\n"); }, "", false, false},
        Case{"FirstStartCreatesFromInstalled", [](Scratch&) {}, "xdg/tando", true, false},
        Case{"ExistingFolderKeptAsItIs",
             [](Scratch& s) { Write(s.root / "xdg/tando/tando.ini", "mine\n"); }, "xdg/tando",
             false, false},
        Case{"XdgUnsetUsesDotConfig", [](Scratch& s) { s.places.xdgConfigHome.clear(); },
             "home/.config/tando", true, false},
        Case{"XdgRelativeIgnored", [](Scratch& s) { s.places.xdgConfigHome = "rel"; },
             "home/.config/tando", true, false},
        Case{"NothingInstalledKeepsWorkingDirectory",
             [](Scratch& s) { s.places.installedDir.clear(); }, "", false, false},
        Case{"NoHomeNoXdgKeepsWorkingDirectory",
             [](Scratch& s) { s.places.xdgConfigHome.clear(); s.places.home.clear(); }, "",
             false, false},
        Case{"UncreatableFolderReported",
             [](Scratch& s) { Write(s.root / "xdg", "a file, not a folder\n"); }, "", false,
             true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The folder holds only an ini, so a missing tando.tll afterwards proves that nothing was added
// from the installed set.
TEST(MachineFolder, ExistingFolderIsNeitherFilledInNorOverwritten) {
  Scratch scratch;
  Write(scratch.root / "xdg/tando/tando.ini", "mine\n");
  ChooseMachineFolder(scratch.places);
  EXPECT_EQ(Read(scratch.root / "xdg/tando/tando.ini"), "mine\n");
  EXPECT_FALSE(fs::exists(scratch.root / "xdg/tando/tando.tll"));
}

}  // namespace
