// Where the console reads its machine files ("tando.ini", "tando.tll"). Started in a folder
// that holds "tando.ini", the console reads that folder, as it always has. Started elsewhere
// (from the desktop menu, say), it reads the operator's machine folder,
// $XDG_CONFIG_HOME/tando or ~/.config/tando, which the first such start creates as a copy of
// the installed machine folder (share/tando beside the program's bin folder).
#ifndef CONSOLE_MACHINE_FOLDER_H
#define CONSOLE_MACHINE_FOLDER_H

#include <string>

// What the choice depends on; ProcessPlaces() fills it for the running program.
struct MachineFolderPlaces {
  std::string workingDir;
  std::string xdgConfigHome;  // the variable's value; empty when unset
  std::string home;           // the home folder; empty when unknown
  std::string installedDir;   // the installed machine folder; empty when there is none
};

struct MachineFolder {
  std::string configDir;  // where the machine files are read; empty: the working directory
  bool created = false;   // created from the installed folder by this start
  std::string error;      // why the folder could not be created (configDir is then empty)
};

MachineFolder ChooseMachineFolder(const MachineFolderPlaces& places);

// The places of this process: its working directory, environment and installed data.
MachineFolderPlaces ProcessPlaces();

// The installed operator's guide (share/doc/tando/tando.pdf beside the program's bin
// folder); empty when it is not there.
std::string InstalledGuide();

// What the operator is told once about the folder: where it was created, or why it could
// not be; empty when there is nothing to say.
std::string MachineFolderNotice(const MachineFolder& folder);

#endif  // CONSOLE_MACHINE_FOLDER_H
