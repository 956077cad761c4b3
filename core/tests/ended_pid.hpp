// A process id that no process has now, for tests of files that name the
// process that wrote them.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

namespace olv::test {

// The id of a child that has ended and been waited for.
inline long ended_pid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

}  // namespace olv::test
