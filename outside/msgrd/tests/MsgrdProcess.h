#pragma once
// A program of the build run beside a test (msgrd, msgrbridge): standard error in a file,
// standard input from /dev/null, or standard input and output through pipes the test holds;
// stopped with SIGTERM when the object goes.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace telvinor::msgrd::testing {

// A file's bytes as they are (logs, data files a program wrote); empty when it is not there.
inline std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

enum class Pipes : std::uint8_t { None, InputAndOutput };

class Process {
 public:
  Process(std::vector<std::string> args, const std::filesystem::path& errFile,
          Pipes pipes = Pipes::None) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pipes == Pipes::InputAndOutput && ::pipe2(in, O_CLOEXEC) == 0 &&
        ::pipe2(out, O_CLOEXEC) == 0) {
      posix_spawn_file_actions_adddup2(&actions, in[0], 0);
      posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    } else {
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    for (int fd : {in[0], out[1]}) {
      if (fd >= 0) ::close(fd);
    }
    input_ = in[1];
    output_ = out[0];
  }
  ~Process() {
    CloseInput();
    Stop();
    if (output_ >= 0) ::close(output_);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  [[nodiscard]] pid_t Pid() const noexcept { return pid_; }

  // The program's standard input and output, with Pipes::InputAndOutput.
  [[nodiscard]] int Input() const noexcept { return input_; }
  [[nodiscard]] int Output() const noexcept { return output_; }
  void CloseInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }

  // Stops the program (if it still runs) and gives its exit status, -1 when a signal ended it.
  int Stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      Wait();
    }
    return status_;
  }
  // Waits for the program to end by itself.
  int Wait() {
    if (pid_ > 0) {
      int raw = 0;
      ::waitpid(pid_, &raw, 0);
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      pid_ = -1;
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int status_ = -2;
  int input_ = -1, output_ = -1;
};

}  // namespace telvinor::msgrd::testing
