/*
 * Runs a program in a forked child and reports how it ended and what it printed. The child's
 * output goes to files in a scratch directory, which the parent reads after waiting for the child,
 * so there is no pipe that could fill up and block it.
 */
#include "tool_run.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <thread>

#include "scratch_dir.hpp"

namespace sohc::testing {

exec_arguments::exec_arguments(const std::string& binary, const std::vector<std::string>& arguments)
    : text_{binary} {
  text_.insert(text_.end(), arguments.begin(), arguments.end());
  // Pointers are taken once text_ has its final size, as growth could move the strings; execv
  // needs the closing null.
  for (std::string& text : text_) pointers_.push_back(text.data());
  pointers_.push_back(nullptr);
}

tool_result run_program(const std::string& binary, const std::filesystem::path& working_directory,
                        const std::vector<std::string>& arguments,
                        const std::function<void()>& prepare) {
  const scratch_dir captures;
  const std::filesystem::path out_path = captures / "stdout";
  const std::filesystem::path err_path = captures / "stderr";
  exec_arguments command(binary, arguments);

  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int null_in = open("/dev/null", O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null_in < 0 || out < 0 || err < 0 || dup2(null_in, 0) < 0 || dup2(out, 1) < 0 ||
        dup2(err, 2) < 0 || chdir(working_directory.c_str()) != 0) {
      // _exit skips the exit handlers and stream buffers copied from the parent. A failed execv
      // gives 127 as well.
      _exit(127);
    }
    for (const int spare : {null_in, out, err}) {
      if (spare > 2) close(spare);
    }
    // Runs in the child alone, with its streams and working directory already set.
    if (prepare) prepare();
    execv(command.argv()[0], command.argv());
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) throw std::runtime_error("waitpid failed");
  tool_result result;
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.standard_output = read_file(out_path);
  result.standard_error = read_file(err_path);
  return result;
}

tool_result run_tool(const std::filesystem::path& working_directory,
                     const std::vector<std::string>& arguments) {
  return run_program(SOHC_STATS_BINARY, working_directory, arguments);
}

tool_result run_tool_prepared(const std::filesystem::path& working_directory,
                              const std::function<void()>& prepare) {
  return run_program(SOHC_STATS_BINARY, working_directory, {}, prepare);
}

void stop_own_group(std::chrono::milliseconds after, std::chrono::seconds stopped) {
  if (::setpgid(0, 0) != 0) _exit(127);
  const pid_t group = ::getpid();
  // The stopper is born into the caller's new group and has to leave it before it signals, or
  // SIGSTOP would stop it too and its SIGCONT would not be sent. The caller returns meanwhile and
  // carries on.
  const pid_t stopper = ::fork();
  if (stopper < 0) _exit(127);
  if (stopper > 0) return;
  ::setpgid(0, 0);
  std::this_thread::sleep_for(after);
  ::kill(-group, SIGSTOP);
  std::this_thread::sleep_for(stopped);
  ::kill(-group, SIGCONT);
  _exit(0);
}

}  // namespace sohc::testing
