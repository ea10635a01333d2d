// Loads the Qt output module on first use and calls into it.
#include "tools/tando_sim/qt_output.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace {

constexpr const char* kModuleName = "libtando_sim_qt.so";

// The folder of the running program, where the build and the install put the module.
std::string ProgramFolder() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string text(path, static_cast<size_t>(n));
  size_t slash = text.rfind('/');
  return slash == std::string::npos ? "." : text.substr(0, slash);
}

void* Module(std::string& error) {
  static void* handle = nullptr;
  if (handle) return handle;
  std::string path = ProgramFolder() + "/" + kModuleName;
  handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) error = std::string("cannot load ") + path + ": " + dlerror();
  return handle;
}

template <typename Fn>
Fn Entry(const char* name, std::string& error) {
  void* module = Module(error);
  if (!module) return nullptr;
  void* entry = dlsym(module, name);
  if (!entry) error = std::string(kModuleName) + " lacks " + name;
  return reinterpret_cast<Fn>(entry);
}

}  // namespace

bool ReportToJson(const RunReport& report, std::string& json, std::string& error) {
  auto fn = Entry<TandoSimJsonFn>("TandoSimJson", error);
  return fn && fn(&report, &json, &error);
}

bool PlotToolpath(const Toolpath& path, const std::string& pngPath, std::string& error) {
  auto fn = Entry<TandoSimPlotFn>("TandoSimPlot", error);
  return fn && fn(&path, pngPath.c_str(), &error);
}
