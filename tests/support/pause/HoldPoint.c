// Preloaded into a host, holds it at one call until a test kills it, so that the kill lands in a
// state the host cannot leave on its own (at most kHoldSeconds):
//   HOLD_RENAME_TO=NAME  the first rename (or renameat2, an exchange of names) onto an existing
//                        file or directory named NAME (a save of the state file, held between its
//                        written temporary file and the rename; the swap of an installed tree);
//   HOLD_CREATE=TEXT     the open that creates a file whose path holds TEXT, after HOLD_AFTER
//                        such opens went through (an unpacking, held at one of its entries).
// Before it holds, it creates the file HOLD_SIGNAL, which the test waits for: the host is then
// held, and stays so until the kill. Every other call goes through at once.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// Visible to the dynamic linker whatever the build's default visibility.
#define INTERPOSED __attribute__((visibility("default")))

enum { kHoldSeconds = 120 };

static atomic_int g_held;
static atomic_int g_creations;

static void* realCall(const char* name) {
  void* call = dlsym(RTLD_NEXT, name);
  if (!call) abort();
  return call;
}

static int replacesHeldName(const char* to) {
  const char* held = getenv("HOLD_RENAME_TO");
  if (!held || !*held) return 0;
  const char* slash = strrchr(to, '/');
  struct stat st;
  return strcmp(slash ? slash + 1 : to, held) == 0 && lstat(to, &st) == 0;
}

static int createsHeldPath(const char* path, int flags) {
  const char* held = getenv("HOLD_CREATE");
  if (!held || !*held || !(flags & O_CREAT) || !strstr(path, held)) return 0;
  const char* after = getenv("HOLD_AFTER");
  return atomic_fetch_add(&g_creations, 1) >= (after ? atoi(after) : 0);
}

// The signal file is opened through the real call: it must not be held itself.
static void hold(void) {
  const char* signal = getenv("HOLD_SIGNAL");
  if (signal && *signal) {
    int (*realOpen)(const char*, int, ...) = (int (*)(const char*, int, ...))realCall("open");
    const int fd = realOpen(signal, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
  }
  struct timespec left = {kHoldSeconds, 0};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

static void holdOnce(int matches) {
  if (matches && atomic_exchange(&g_held, 1) == 0) hold();
}

INTERPOSED int rename(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  if (!real) real = (int (*)(const char*, const char*))realCall("rename");
  holdOnce(replacesHeldName(to));
  return real(from, to);
}

INTERPOSED int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned int flags) {
  static int (*real)(int, const char*, int, const char*, unsigned int);
  if (!real) real = (int (*)(int, const char*, int, const char*, unsigned int))realCall("renameat2");
  holdOnce(replacesHeldName(to));
  return real(fromDirectory, from, toDirectory, to, flags);
}

static int openWith(const char* name, const char* path, int flags, va_list arguments) {
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(arguments, mode_t) : 0;
  holdOnce(createsHeldPath(path, flags));
  int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))realCall(name);
  return real(path, flags, mode);
}

INTERPOSED int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const int fd = openWith("open", path, flags, arguments);
  va_end(arguments);
  return fd;
}

INTERPOSED int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const int fd = openWith("open64", path, flags, arguments);
  va_end(arguments);
  return fd;
}
