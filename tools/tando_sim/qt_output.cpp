// Loads the Qt output module on first use and calls into it.
#include "tools/tando_sim/qt_output.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace {

// The folder of the running program.
std::string ProgramFolder() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string text(path, static_cast<size_t>(n));
  size_t slash = text.rfind('/');
  return slash == std::string::npos ? "." : text.substr(0, slash);
}

// Where the module lies: beside the program in the build tree, in the private library
// folder once installed.
std::string ModulePath(const char* module) {
  const std::string folder = ProgramFolder();
  std::string path = folder + "/" + module;
  if (access(path.c_str(), F_OK) == 0) return path;
  std::string installed = folder + "/../lib/tando/" + module;
  return access(installed.c_str(), F_OK) == 0 ? installed : path;
}

// The entry point of a module, loading it on first use; null with the reason on failure.
template <typename Fn>
Fn Entry(const char* module, const char* name, std::string& error) {
  std::string path = ModulePath(module);
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);  // kept until exit
  if (!handle) {
    error = std::string("cannot load ") + path + ": " + dlerror();
    return nullptr;
  }
  void* entry = dlsym(handle, name);
  if (!entry) error = path + " lacks " + name;
  return reinterpret_cast<Fn>(entry);
}

}  // namespace

bool ReportToJson(const RunReport& report, std::string& json, std::string& error) {
  auto fn = Entry<TandoSimJsonFn>("libtando_sim_json.so", "TandoSimJson", error);
  return fn && fn(&report, &json, &error);
}

bool PlotToolpath(const Toolpath& path, const std::string& pngPath, std::string& error) {
  auto fn = Entry<TandoSimPlotFn>("libtando_sim_plot.so", "TandoSimPlot", error);
  return fn && fn(&path, pngPath.c_str(), &error);
}
