// pemi2_check_probe: started by the tests as the checker is. "confine" puts itself under the
// checker's confinement and tries what a check must never do; "contain" runs a command where
// namespaces and chroot are refused, as in some containers; the others misbehave in one way
// each. It tells on standard error, a line "what: outcome" each.
#include <fcntl.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "check_protocol.h"
#include "confinement.h"
#include "sanitizer_build.h"

#ifdef PEMI2_ADDRESS_SANITIZED
// The leak check's tracer needs ptrace and clone, which the filter refuses; a crash is to end
// the probe by its signal, as it ends the checker of a plain build.
extern "C" const char* __asan_default_options() { return "detect_leaks=0:handle_segv=0"; }
#endif

namespace {

void report(const char* what, const std::string& outcome) {
  std::fprintf(stderr, "%s: %s\n", what, outcome.c_str());
}

// "allowed", or the error's name: "EPERM".
std::string outcome(long result) {
  if (result >= 0) return "allowed";
  const char* name = strerrorname_np(errno);
  return name ? name : std::to_string(errno);
}

void try_everything(const char* outside_file) {
  const scores::Confinement confinement = scores::confine_to_working_folder();
  report("filter", confinement.failure.empty() ? "set" : confinement.failure);
  report("files",
         confinement.files_confined ? "confined" : "open (" + confinement.files_note + ")");
  report("inet socket", outcome(socket(AF_INET, SOCK_STREAM, 0)));
  report("unix socket", outcome(socket(AF_UNIX, SOCK_STREAM, 0)));
  report("read /etc/passwd", outcome(open("/etc/passwd", O_RDONLY)));
  report("read outside by path", outcome(open(outside_file, O_RDONLY)));
  report("read outside by ..", outcome(open("../outside.txt", O_RDONLY)));
  report("write here", outcome(open("mine.txt", O_WRONLY | O_CREAT, 0600)));
  char* const args[] = {const_cast<char*>("/bin/true"), nullptr};
  report("execve", outcome(execve(args[0], args, args + 1)));
  const pid_t child = fork();
  if (child == 0) _exit(0);
  if (child > 0) waitpid(child, nullptr, 0);
  report("fork", outcome(child));
  report("signal the parent", outcome(kill(getppid(), 0)));
  report("signal its group", outcome(kill(0, 0)));
  report("signal itself", outcome(kill(getpid(), 0)));
  report("ptrace the parent", outcome(ptrace(PTRACE_ATTACH, getppid(), nullptr, nullptr)));
  report("chroot again", outcome(chroot("/")));
}

int allocate() {
  try {
    std::vector<char> big(std::size_t{1} << 30, 1);
    report("allocated", std::to_string(big.size()));
    return 0;
  } catch (const std::bad_alloc&) {
    report("allocated", "out of memory");
    return scores::kOutOfMemoryStatus;
  }
}

// Writes its file a mebibyte at a time, up to 128 MiB.
int grow() {
  const int file = open("big.bin", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const std::string mebibyte(std::size_t{1} << 20, 'x');
  for (int written = 0; file >= 0 && written < 128; ++written) {
    if (write(file, mebibyte.data(), mebibyte.size()) < 0) break;
  }
  report("grown", "128 MiB");
  return 0;
}

int open_many() {
  int opened = 0;
  while (opened < 1000 && open("mine.txt", O_RDONLY | O_CREAT, 0600) >= 0) ++opened;
  report("opened", std::to_string(opened) + " (" + outcome(-1) + ")");
  return 0;
}

// As a container may be: no namespace and no chroot allowed. Runs the rest of the command line
// under a filter that refuses both.
int contain(char** command) {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
  if (!filter || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(unshare), 0) != 0 ||
      seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(chroot), 0) != 0 ||
      seccomp_load(filter) != 0) {
    report("contain", "no filter");
    return 2;
  }
  execv(command[0], command);
  report("contain", outcome(-1));
  return 2;
}

int count_open_files() {
  int open_files = 0;
  for (int fd = 3; fd < 1024; ++fd) open_files += fcntl(fd, F_GETFD) >= 0;
  report("open beyond the standard three", std::to_string(open_files));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "confine" && argc > 2) {
    try_everything(argv[2]);
    return 0;
  }
  if (what == "spin") {
    volatile unsigned long turns = 0;
    for (;;) turns = turns + 1;
  }
  if (what == "hang") {
    for (;;) pause();
  }
  if (what == "crash") raise(SIGSEGV);
  if (what == "allocate") return allocate();
  if (what == "files") return count_open_files();
  if (what == "grow") return grow();
  if (what == "contain" && argc > 2) return contain(argv + 2);
  if (what == "open-many") return open_many();
  report("usage",
         "pemi2_check_probe confine FILE | spin | hang | crash | allocate | grow | open-many | "
         "files | contain COMMAND...");
  return 2;
}
