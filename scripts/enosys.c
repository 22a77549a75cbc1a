/* enosys PROGRAM [ARGUMENT...]
 *
 * Runs PROGRAM with the system calls statx, openat2 and faccessat2 answering
 * ENOSYS, for scripts/test-clean-install. proot 5.1 does not know these newer
 * calls and would pass their paths through untranslated; told that the kernel
 * lacks them, Debian 12's C library and qemu-user fall back to fstatat,
 * openat and faccessat, which proot translates. The filter is inherited by
 * every process PROGRAM starts.
 *
 *   cc -o enosys scripts/enosys.c -lseccomp
 */
#include <errno.h>
#include <seccomp.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: enosys PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
  if (filter == NULL) {
    fprintf(stderr, "enosys: seccomp_init failed\n");
    return 1;
  }
  /* proot cancels a call by giving it a number no architecture knows, which
   * libseccomp would count as a foreign architecture and kill: let those
   * through to the kernel, which answers ENOSYS itself. */
  int rc = seccomp_attr_set(filter, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_ALLOW);
  const int calls[] = {SCMP_SYS(statx), SCMP_SYS(openat2), SCMP_SYS(faccessat2)};
  for (size_t k = 0; rc == 0 && k < sizeof calls / sizeof calls[0]; ++k) {
    rc = seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), calls[k], 0);
  }
  if (rc == 0) rc = seccomp_load(filter);
  seccomp_release(filter);
  if (rc != 0) {
    fprintf(stderr, "enosys: cannot install the filter: error %d\n", -rc);
    return 1;
  }
  execvp(argv[1], argv + 1);
  perror(argv[1]);
  return 127;
}
