#include "confinement.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace scores {
namespace {

std::string failed(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

bool write_proc_file(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool whole = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return whole;
}

enum class Namespaces { kEntered, kRefused, kUnusable };

// A user namespace where this process is root over its own uid and gid only, and mount,
// network and IPC namespaces that it owns there: the chroot then needs no privilege outside.
Namespaces enter_namespaces(std::string& note) {
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET | CLONE_NEWIPC) != 0) {
    note = failed("unshare", errno);
    return Namespaces::kRefused;
  }
  // Without the maps the uid inside is unmapped and no file could be made: no run could be.
  if (!write_proc_file("/proc/self/setgroups", "deny") ||
      !write_proc_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !write_proc_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
    note = failed("the user namespace's maps", errno);
    return Namespaces::kUnusable;
  }
  return Namespaces::kEntered;
}

bool enter_working_folder_as_root(std::string& note) {
  if (chroot(".") != 0) {
    note += (note.empty() ? "" : "; ") + failed("chroot", errno);
    return false;
  }
  if (chdir("/") != 0) {
    note = failed("chdir into the chroot", errno);
    return false;
  }
  return true;
}

// No capability left, none to regain: a chroot cannot be left, limits not raised.
void drop_capabilities() {
  for (int cap = 0; cap <= CAP_LAST_CAP; ++cap) prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  syscall(SYS_capset, &header, data);
}

// What a replay's run never does: meet the network or another process, start a program or a
// process, change what the file system shows, reach the kernel's keys or its rarer paths.
constexpr const char* kRefusedCalls[] = {
    // the network
    "socket", "socketpair", "connect", "bind", "listen", "accept", "accept4", "sendto", "sendmsg",
    "sendmmsg", "recvfrom", "recvmsg", "recvmmsg", "setsockopt", "getsockopt",
    // programs, processes and other processes' memory and signals
    "execve", "execveat", "fork", "vfork", "clone", "clone3", "ptrace", "process_vm_readv",
    "process_vm_writev", "rt_sigqueueinfo", "rt_tgsigqueueinfo", "pidfd_open", "pidfd_send_signal",
    "pidfd_getfd",
    // what the file system shows, and the way out of the chroot
    "mount", "umount2", "pivot_root", "chroot", "unshare", "setns", "mount_setattr", "move_mount",
    "open_tree", "fsopen", "fsconfig", "fsmount", "fspick", "open_by_handle_at",
    "name_to_handle_at", "mknod", "mknodat",
    // the kernel's keys, programs, tracing and administration
    "keyctl", "add_key", "request_key", "bpf", "perf_event_open", "userfaultfd", "io_uring_setup",
    "io_uring_enter", "io_uring_register", "kexec_load", "kexec_file_load", "init_module",
    "finit_module", "delete_module", "reboot", "swapon", "swapoff", "acct", "quotactl", "uselib",
    "lookup_dcookie", "fanotify_init", "seccomp"};

// Signals to this process only (abort raises its own); never to another, nor a group.
int refuse_signals_to_others(scmp_filter_ctx filter) {
  const auto self = static_cast<scmp_datum_t>(getpid());
  for (const int call : {SCMP_SYS(kill), SCMP_SYS(tkill), SCMP_SYS(tgkill)}) {
    if (const int rc =
            seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), call, 1, SCMP_A0(SCMP_CMP_NE, self));
        rc != 0) {
      return rc;
    }
  }
  return 0;
}

std::string set_call_filter() {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
  if (!filter) return "seccomp_init failed";
  std::string problem;
  if (const int rc = refuse_signals_to_others(filter); rc != 0) {
    problem = std::string("seccomp_rule_add for signals: ") + std::strerror(-rc);
  }
  for (const char* name : kRefusedCalls) {
    if (!problem.empty()) break;
    const int call = seccomp_syscall_resolve_name(name);
    if (call == __NR_SCMP_ERROR) continue;  // not on this system
    if (const int rc = seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), call, 0); rc != 0) {
      problem = std::string("seccomp_rule_add ") + name + ": " + std::strerror(-rc);
      break;
    }
  }
  if (problem.empty()) {
    if (const int rc = seccomp_load(filter); rc != 0) problem = failed("seccomp_load", -rc);
  }
  seccomp_release(filter);
  return problem;
}

}  // namespace

Confinement confine_to_working_folder() {
  Confinement result;
  std::string note;
  // A namespace first; where none can be made, a plain chroot where this process may.
  const Namespaces namespaces = enter_namespaces(note);
  if (namespaces == Namespaces::kUnusable) {
    result.failure = note;
    return result;
  }
  if (namespaces == Namespaces::kEntered) note.clear();
  result.files_confined = enter_working_folder_as_root(note);
  if (!result.files_confined) result.files_note = note;
  drop_capabilities();
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    result.failure = failed("no_new_privs", errno);
    return result;
  }
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  result.failure = set_call_filter();
  return result;
}

}  // namespace scores
