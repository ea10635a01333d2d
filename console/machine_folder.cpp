// The machine folder choice; see machine_folder.h.
#include "console/machine_folder.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* kFolderName = "tando";

// $XDG_CONFIG_HOME when it is an absolute path (relative values are to be ignored),
// else ~/.config; empty when neither is known.
fs::path ConfigBase(const MachineFolderPlaces& places) {
  if (!places.xdgConfigHome.empty() && fs::path(places.xdgConfigHome).is_absolute()) {
    return places.xdgConfigHome;
  }
  if (places.home.empty()) return {};
  return fs::path(places.home) / ".config";
}

// Copies the installed folder into a fresh folder beside the target and renames it into
// place, so that a failed copy never leaves a half-filled machine folder behind.
std::string CreateFrom(const fs::path& installed, const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder.parent_path(), ec);
  if (ec) return ec.message();
  std::string pattern = (folder.parent_path() / ".tando-new-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return std::strerror(errno);
  const fs::path scratch = pattern;
  fs::copy(installed, scratch, fs::copy_options::recursive, ec);
  if (!ec) fs::rename(scratch, folder, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    // Another console created the folder meanwhile: use theirs.
    if (fs::is_directory(folder, ignored)) return {};
    return ec.message();
  }
  return {};
}

// The folder that holds the running program.
fs::path ProgramFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

}  // namespace

MachineFolder ChooseMachineFolder(const MachineFolderPlaces& places) {
  std::error_code ec;
  const fs::path working = places.workingDir.empty() ? fs::path(".") : fs::path(places.workingDir);
  if (fs::exists(working / "tando.ini", ec)) return {};
  const fs::path base = ConfigBase(places);
  if (base.empty()) return {};
  const fs::path folder = base / kFolderName;
  // An existing folder is the operator's own: it is used as it is and never filled in.
  if (fs::exists(folder, ec)) return {folder.string(), false, {}};
  if (places.installedDir.empty() || !fs::is_directory(places.installedDir, ec)) return {};
  const std::string error = CreateFrom(places.installedDir, folder);
  if (!error.empty()) return {{}, false, folder.string() + ": " + error};
  return {folder.string(), true, {}};
}

MachineFolderPlaces ProcessPlaces() {
  MachineFolderPlaces places;
  std::error_code ec;
  places.workingDir = fs::current_path(ec).string();
  if (const char* xdg = getenv("XDG_CONFIG_HOME")) places.xdgConfigHome = xdg;
  if (const char* home = getenv("HOME"); home && *home) {
    places.home = home;
  } else if (const passwd* user = getpwuid(getuid())) {
    places.home = user->pw_dir;
  }
  const fs::path program = ProgramFolder();
  if (!program.empty()) {
    const fs::path installed = program.parent_path() / "share" / kFolderName;
    if (fs::is_directory(installed, ec)) places.installedDir = installed.string();
  }
  return places;
}

std::string InstalledGuide() {
  const fs::path program = ProgramFolder();
  if (program.empty()) return {};
  const fs::path guide = program.parent_path() / "share" / "doc" / kFolderName / "tando.pdf";
  std::error_code ec;
  return fs::is_regular_file(guide, ec) ? guide.string() : std::string();
}

std::string MachineFolderNotice(const MachineFolder& folder) {
  if (!folder.error.empty()) {
    return "Could not create the machine folder " + folder.error;
  }
  if (!folder.created) return {};
  return "Your machine folder is " + folder.configDir +
         ".\nIt holds tando.ini and tando.tll for the simulated machine and sample programs: "
         "edit them there to match your machine.";
}
