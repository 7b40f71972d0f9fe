#include "StandardDescriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

void guard_standard_descriptors() {
  static const int kMode[3] = {O_RDONLY, O_RDONLY, O_WRONLY};
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is fd itself, since those below it are open.
    const int got = open("/dev/null", kMode[fd]);
    if (got >= 0 && got != fd) {
      dup2(got, fd);
      close(got);
    }
  }
}
