// Whole-file reads and writes for the tool's own needs: the configuration copy.
#ifndef TOOLS_TANDO_SIM_FILE_IO_H
#define TOOLS_TANDO_SIM_FILE_IO_H

#include <string>

// False when the file could not be read or written whole.
bool ReadWholeFile(const std::string& path, std::string& text);
bool WriteWholeFile(const std::string& path, const std::string& text);

#endif
