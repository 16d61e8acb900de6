// Preloaded into a host, holds the first save that replaces the state file Kestrand.dat between its
// written temporary file and the rename over the old one, so that a test can kill the host while
// the state file is being saved. The hold lasts until the kill, at most kHoldSeconds; every other
// rename goes through at once.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

// Visible to the dynamic linker whatever the build's default visibility.
#define INTERPOSED __attribute__((visibility("default")))

enum { kHoldSeconds = 120 };

static atomic_int g_held;

static int isReplacedStateFile(const char* to) {
  const char* slash = strrchr(to, '/');
  const char* name = slash ? slash + 1 : to;
  struct stat st;
  return strcmp(name, "Kestrand.dat") == 0 && lstat(to, &st) == 0;
}

static void hold(void) {
  struct timespec left = {kHoldSeconds, 0};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

INTERPOSED int rename(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  if (!real) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
  if (!real) abort();
  if (isReplacedStateFile(to) && atomic_exchange(&g_held, 1) == 0) hold();
  return real(from, to);
}
