#include "tests/support/OtherUser.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace testsupport {

bool RunAsAnotherUser(const std::function<bool()>& check, std::string* skipWhy) {
  constexpr int kCannotSwitch = 77;
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    if (skipWhy) *skipWhy = "fork failed";
    return false;
  }
  if (child == 0) {
    if (::geteuid() == 0) {
      const gid_t nobody = 65534;
      if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(kCannotSwitch);
    }
    const bool ok = check();
    std::fflush(nullptr);
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    if (skipWhy) *skipWhy = "";
    return false;
  }
  if (WEXITSTATUS(status) == kCannotSwitch) {
    if (skipWhy) *skipWhy = "cannot switch to another user here";
    return false;
  }
  if (skipWhy) skipWhy->clear();
  return WEXITSTATUS(status) == 0;
}

void OpenUpForAnotherUser(const std::string& dir) { ::chmod(dir.c_str(), 0755); }

}  // namespace testsupport
