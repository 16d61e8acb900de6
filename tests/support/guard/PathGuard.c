// The process-wide confinement of destructive file calls declared in PathGuard.h. Written in C so
// that the interposed functions carry exactly the C library's declarations.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "guard/PathGuardApi.h"

// Visible to the dynamic linker whatever the build's default visibility.
#define INTERPOSED __attribute__((visibility("default")))

enum { kMaxRecorded = 1024 };

static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static int g_armed;
static char g_root[PATH_MAX];
static char* g_refused[kMaxRecorded];
static size_t g_refusedCount;
static int g_logFd = -1;

static void* realFunction(const char* name) {
  void* function = dlsym(RTLD_NEXT, name);
  if (!function) abort();  // nothing to pass the call on to: never let it through unguarded
  return function;
}

// The directory a relative path of a *at call starts from.
static int baseDirectory(int dirfd, char* out, size_t capacity) {
  if (dirfd == AT_FDCWD) return getcwd(out, capacity) ? 0 : -1;
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
  const ssize_t length = readlink(link, out, capacity - 1);
  if (length < 0) return -1;
  out[length] = '\0';
  return 0;
}

// The real path the call would act on: its parent resolved and its last name kept (a link itself
// is what unlink removes). 0 when it cannot be resolved, in which case the real call fails anyway.
static int resolvePath(int dirfd, const char* path, char* out) {
  char absolute[2 * PATH_MAX];
  if (path[0] == '/') {
    snprintf(absolute, sizeof absolute, "%s", path);
  } else {
    char base[PATH_MAX];
    if (baseDirectory(dirfd, base, sizeof base) != 0) return 0;
    snprintf(absolute, sizeof absolute, "%s/%s", base, path);
  }
  size_t length = strlen(absolute);
  while (length > 1 && absolute[length - 1] == '/') absolute[--length] = '\0';
  char* slash = strrchr(absolute, '/');
  const char* last = slash + 1;
  if (slash == absolute || strcmp(last, ".") == 0 || strcmp(last, "..") == 0) {
    return realpath(absolute, out) != NULL;
  }
  *slash = '\0';
  char parent[PATH_MAX];
  if (!realpath(absolute, parent)) return 0;
  const int written = snprintf(out, PATH_MAX, "%s/%s", strcmp(parent, "/") == 0 ? "" : parent, last);
  return written > 0 && written < PATH_MAX;
}

static void record(const char* resolved) {
  if (g_refusedCount < kMaxRecorded) g_refused[g_refusedCount++] = strdup(resolved);
  if (g_logFd >= 0) {
    const ssize_t ignored1 = write(g_logFd, resolved, strlen(resolved));
    const ssize_t ignored2 = write(g_logFd, "\n", 1);
    (void)ignored1;
    (void)ignored2;
  }
}

// 1 when the call may go on; else the path is recorded and errno says EACCES.
static int allowed(int dirfd, const char* path) {
  if (!path) return 1;
  pthread_mutex_lock(&g_lock);
  int allow = 1;
  char resolved[PATH_MAX];
  if (g_armed && resolvePath(dirfd, path, resolved)) {
    const size_t rootLength = strlen(g_root);
    const int inside =
        strncmp(resolved, g_root, rootLength) == 0 && (resolved[rootLength] == '\0' || resolved[rootLength] == '/');
    if (!inside) {
      record(resolved);
      allow = 0;
    }
  }
  pthread_mutex_unlock(&g_lock);
  if (!allow) errno = EACCES;
  return allow;
}

INTERPOSED void pathguard_confine(const char* root) {
  char resolved[PATH_MAX];
  if (!realpath(root, resolved)) abort();  // a test that cannot be confined must not run
  pthread_mutex_lock(&g_lock);
  snprintf(g_root, sizeof g_root, "%s", resolved);
  for (size_t i = 0; i < g_refusedCount; ++i) free(g_refused[i]);
  g_refusedCount = 0;
  g_armed = 1;
  pthread_mutex_unlock(&g_lock);
}

INTERPOSED void pathguard_release(void) {
  pthread_mutex_lock(&g_lock);
  g_armed = 0;
  pthread_mutex_unlock(&g_lock);
}

INTERPOSED size_t pathguard_refused(char* out, size_t capacity) {
  pthread_mutex_lock(&g_lock);
  size_t used = 0;
  if (capacity > 0) out[0] = '\0';
  for (size_t i = 0; i < g_refusedCount; ++i) {
    const size_t length = strlen(g_refused[i]);
    if (used + length + 2 > capacity) break;
    memcpy(out + used, g_refused[i], length);
    used += length;
    out[used++] = '\n';
    out[used] = '\0';
  }
  const size_t count = g_refusedCount;
  pthread_mutex_unlock(&g_lock);
  return count;
}

__attribute__((constructor)) static void armFromEnvironment(void) {
  const char* log = getenv("ONDRAVEL_GUARD_LOG");
  if (log && *log) g_logFd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  const char* root = getenv("ONDRAVEL_GUARD_ROOT");
  if (root && *root) pathguard_confine(root);
}

// ---------------------------------------------------------------------------------------------
// The interposed calls

// The next definition of the call (the C library's, or a sanitizer's), looked up once.
#define REAL(name)                                                          \
  static __typeof__(&name) real_##name;                                     \
  __typeof__(&name) real = __atomic_load_n(&real_##name, __ATOMIC_ACQUIRE); \
  if (!real) {                                                              \
    real = (__typeof__(&name))realFunction(#name);                          \
    __atomic_store_n(&real_##name, real, __ATOMIC_RELEASE);                 \
  }

INTERPOSED int unlink(const char* path) {
  REAL(unlink);
  return allowed(AT_FDCWD, path) ? real(path) : -1;
}

INTERPOSED int unlinkat(int dirfd, const char* path, int flags) {
  REAL(unlinkat);
  return allowed(dirfd, path) ? real(dirfd, path, flags) : -1;
}

INTERPOSED int remove(const char* path) {
  REAL(remove);
  return allowed(AT_FDCWD, path) ? real(path) : -1;
}

INTERPOSED int rmdir(const char* path) {
  REAL(rmdir);
  return allowed(AT_FDCWD, path) ? real(path) : -1;
}

INTERPOSED int rename(const char* from, const char* to) {
  REAL(rename);
  return allowed(AT_FDCWD, from) && allowed(AT_FDCWD, to) ? real(from, to) : -1;
}

INTERPOSED int renameat(int fromfd, const char* from, int tofd, const char* to) {
  REAL(renameat);
  return allowed(fromfd, from) && allowed(tofd, to) ? real(fromfd, from, tofd, to) : -1;
}

INTERPOSED int renameat2(int fromfd, const char* from, int tofd, const char* to, unsigned int flags) {
  REAL(renameat2);
  return allowed(fromfd, from) && allowed(tofd, to) ? real(fromfd, from, tofd, to, flags) : -1;
}

INTERPOSED int chmod(const char* path, mode_t mode) {
  REAL(chmod);
  return allowed(AT_FDCWD, path) ? real(path, mode) : -1;
}

INTERPOSED int fchmodat(int dirfd, const char* path, mode_t mode, int flags) {
  REAL(fchmodat);
  return allowed(dirfd, path) ? real(dirfd, path, mode, flags) : -1;
}
