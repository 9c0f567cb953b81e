// A child process keeps only the descriptors it is given, never outlives
// its parent, and is ended and reaped by its owner.
#include "common/child_process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "common/whole_transfers.hpp"

namespace sohc {
namespace {

bool is_open(int descriptor) {
  return ::fcntl(descriptor, F_GETFD) != -1;
}

bool is_dev_null(int descriptor) {
  struct stat opened {};
  struct stat null {};
  return ::fstat(descriptor, &opened) == 0 && ::stat("/dev/null", &null) == 0 &&
         S_ISCHR(opened.st_mode) && opened.st_rdev == null.st_rdev;
}

bool process_exists(pid_t pid) {
  return ::kill(pid, 0) == 0 || errno != ESRCH;
}

TEST(ChildProcess, HoldsOnlyTheDescriptorsItIsGivenAtTheirNumbers) {
  auto first = make_pipe();
  auto second = make_pipe();
  auto stray = make_pipe();
  ASSERT_TRUE(first && second && stray);
  // Numbers out of order, with a gap, one of them the number a descriptor
  // of this process has: no binding may overwrite another's source.
  const child_process::setup plan{
      .bindings = {{.descriptor = second->write.get(), .number = 6},
                   {.descriptor = first->write.get(), .number = second->write.get()}},
      .streams = child_process::standard_streams::on_null,
      .standard_error = descriptor::none};
  const int first_number = second->write.get();
  auto child = child_process::start(plan, [&] {
    // Each check is one bit of the exit status.
    int failures = 0;
    for (int number = 3; number < 12; ++number) {
      if (is_open(number) != (number == 6 || number == first_number)) failures |= 1;
    }
    if (!is_dev_null(0) || !is_dev_null(1) || !is_dev_null(2)) failures |= 4;
    // Descriptor 6 is `second`'s write end, first_number `first`'s.
    if (!write_all(6, "2", 1) || !write_all(first_number, "1", 1)) failures |= 8;
    _exit(failures);
  });
  ASSERT_TRUE(child);
  const int status = child->wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  char got = 0;
  ASSERT_EQ(::read(first->read.get(), &got, 1), 1);
  EXPECT_EQ(got, '1');
  ASSERT_EQ(::read(second->read.get(), &got, 1), 1);
  EXPECT_EQ(got, '2');
  EXPECT_FALSE(child->running());
  EXPECT_EQ(child->wait(), status) << "a second wait gives the same status";
}

TEST(ChildProcess, ItsOwnerEndsAndReapsIt) {
  pid_t pid = 0;
  {
    auto child = child_process::start({}, [] {
      for (;;) ::pause();
    });
    ASSERT_TRUE(child);
    pid = child->pid();
    EXPECT_TRUE(process_exists(pid));
  }
  EXPECT_FALSE(process_exists(pid)) << "left running or unreaped";
}

TEST(ChildProcess, EndsWithItsParent) {
  // Orphans come to this process, so that it can see how they end.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  auto report = make_pipe();
  ASSERT_TRUE(report);
  // A parent that starts a child and ends at once, without ending it.
  const pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    // The parent ends only once the child is set up and waiting.
    auto ready = make_pipe();
    child_process::setup plan;
    if (ready) plan.bindings = {{.descriptor = ready->write.get(), .number = 3}};
    auto child = child_process::start(plan, [] {
      write_all(3, "r", 1);
      for (;;) ::pause();
    });
    char byte = 0;
    const pid_t pid =
        child && ready && read_exactly(ready->read.get(), &byte, 1) ? child->pid() : 0;
    write_all(report->write.get(), &pid, sizeof pid);
    _exit(0);
  }
  report->write.reset();
  pid_t orphan = 0;
  ASSERT_TRUE(read_exactly(report->read.get(), &orphan, sizeof orphan));
  ASSERT_GT(orphan, 0);
  ::waitpid(parent, nullptr, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(orphan, &status, 0), orphan);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

}  // namespace
}  // namespace sohc
