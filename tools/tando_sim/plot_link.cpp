/*
 * Draws a toolpath by running a separate plot program and sending it the path through a pipe.
 * PlotToolpath finds the program, starts it with the pipe as its standard input, writes the path,
 * closes the pipe and then waits for the exit status. Success needs both a complete write and exit
 * status 0.
 */
#include "tools/tando_sim/plot_link.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include "tools/tando_sim/toolpath_stream.h"

extern char** environ;

namespace {

constexpr const char* kPlotProgram = "tando-sim-plot";

// The folder of the running program.
std::string ProgramFolder() {
  char path[PATH_MAX];
  // readlink adds no terminating zero, so the text is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string text(path, static_cast<size_t>(n));
  size_t slash = text.rfind('/');
  return slash == std::string::npos ? "." : text.substr(0, slash);
}

// Beside this program in the build tree, in the private library folder once installed.
std::string PlotProgramPath() {
  const std::string folder = ProgramFolder();
  std::string path = folder + "/" + kPlotProgram;
  if (access(path.c_str(), X_OK) == 0) return path;
  std::string installed = folder + "/../lib/tando/" + kPlotProgram;
  // When neither place has it, the first path is returned, and the failed start names it in the
  // error.
  return access(installed.c_str(), X_OK) == 0 ? installed : path;
}

// Starts the plot program with its standard input on a new pipe; the write end, or -1.
int StartPlotProgram(const std::string& program, const std::string& pngPath, pid_t& pid, std::string& error) {
  int pipeEnds[2];
  // Close-on-exec keeps the write end out of the plot program, which would otherwise hold its own
  // input open and never see it end. The copy made on standard input by dup2 stays open.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(pngPath.c_str()), nullptr};
  // posix_spawn returns the error number itself, so the message uses failed and not errno.
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // With this copy closed, a plot program that exits leaves no reader, and writing fails instead
  // of blocking on a full pipe.
  close(pipeEnds[0]);
  if (failed != 0) {
    close(pipeEnds[1]);
    error = "cannot start " + program + ": " + std::strerror(failed);
    return -1;
  }
  return pipeEnds[1];
}

}  // namespace

bool PlotToolpath(const Toolpath& path, const std::string& pngPath, std::string& error) {
  const std::string program = PlotProgramPath();
  pid_t pid = 0;
  const int fd = StartPlotProgram(program, pngPath, pid, error);
  if (fd < 0) return false;
  // A plot program that ends early must not end tando-sim with SIGPIPE.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  std::FILE* out = fdopen(fd, "wb");
  bool written = out && WriteToolpath(out, path);
  // Closing ends the plot program's input, so it must come before waitpid, or each side could wait
  // for the other. It may still flush bytes, so SIGPIPE stays ignored until afterwards.
  if (out) std::fclose(out);
  else close(fd);
  sigaction(SIGPIPE, &previous, nullptr);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (exitCode == 0 && written) return true;
  // The plot program exits with 1 when it could not write the picture; a signal gives -1 and falls
  // under the general message.
  error = exitCode == 1 ? "cannot write " + pngPath : program + " failed to draw the toolpath";
  return false;
}
