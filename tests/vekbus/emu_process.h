// vekbus-emu run as a child process for a test: a pseudo-terminal linked into a scratch
// folder, its standard error (the frame trace and the final counts) kept in a file.
#ifndef TESTS_VEKBUS_EMU_PROCESS_H
#define TESTS_VEKBUS_EMU_PROCESS_H

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

class EmuProcess {
 public:
  ~EmuProcess() { Stop(); }

  // Starts the emulator serving at dir/line with the extra options; false when its link
  // did not appear within two seconds.
  bool Start(const std::string& dir, std::vector<std::string> options = {}) {
    link_ = dir + "/line";
    log_ = dir + "/emu.log";
    std::vector<std::string> args{VEKBUS_EMU_PATH, "--link", link_};
    args.insert(args.end(), options.begin(), options.end());
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 2);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    for (int i = 0; i < 200; ++i) {
      struct stat st;
      if (lstat(link_.c_str(), &st) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // SIGTERM, and the counts it printed at its end.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  // SIGCONT and the like; nothing once it has been stopped.
  void Signal(int sig) const {
    if (pid_ > 0) kill(pid_, sig);
  }

  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // A count from the emulator's last line, e.g. Count("points accepted"); -1 when absent.
  long Count(const std::string& name) const {
    const std::string log = Log();
    const size_t at = log.rfind(name + " ");
    return at == std::string::npos ? -1 : std::stol(log.substr(at + name.size() + 1));
  }

  const std::string& link() const { return link_; }

 private:
  pid_t pid_ = -1;
  std::string link_, log_;
};

#endif
