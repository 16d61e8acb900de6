/* A host application in C, linked to the component the way hosts link it. Each command runs one
 * scenario and prints "key=value" lines for the test that started it. */
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include "Ondravel.h"

static void printCodes(void) {
  int32_t result = 0, primary = 0, secondary = 0;
  getResultOndravelEx(&result, &primary, &secondary);
  printf("ex=%d,%d,%d\n", result, primary, secondary);
}

static void sleepMs(long ms) {
  struct timespec delay = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&delay, NULL);
}

/* Waits, bounded, until the download thread has ended. */
static int waitForRun(void) {
  for (int i = 0; i < 6000; ++i) {
    uint32_t inTransfer = 1, total, number, steps, done;
    getStatusOndravel(&inTransfer, &total, &number, &steps, &done);
    if (!inTransfer) {
      int32_t result = 0;
      getResultOndravel(&result);
      if (result != ONDRAVEL_RESULT_SUCCESS) return 1;
      int32_t r, p, s;
      getResultOndravelEx(&r, &p, &s);
      if (p != ONDRAVEL_PRIMARY_NOTHING_YET) return 1;
    }
    sleepMs(10);
  }
  return 0;
}

static void initLocal(const char* workDir, const char* target, const char* localDir) {
  initOndravel(workDir, target, "", "", "", "", "", "", "", "app", "FR", "1.0", "zip", localDir, "liste.txt");
}

/* ONDRAVEL_HOST_FILE_SIZE_LIMIT=bytes: no file of this process grows beyond that size, as when
 * the disk fills up; a write past it fails (EFBIG) instead of ending the process. */
static int limitFileSize(void) {
  const char* limit = getenv("ONDRAVEL_HOST_FILE_SIZE_LIMIT");
  if (!limit || !*limit) return 1;
  struct rlimit bound;
  if (getrlimit(RLIMIT_FSIZE, &bound) != 0) return 0;
  bound.rlim_cur = (rlim_t)strtoull(limit, NULL, 10);
  return signal(SIGXFSZ, SIG_IGN) != SIG_ERR && setrlimit(RLIMIT_FSIZE, &bound) == 0;
}

/* The process's peak resident size (VmHWM of /proc/self/status) in KiB; -1 when unreadable. */
static long peakResidentKib(void) {
  FILE* status = fopen("/proc/self/status", "r");
  char line[256];
  long peak = -1;
  while (status && fgets(line, sizeof line, status)) {
    if (strncmp(line, "VmHWM:", 6) == 0) peak = strtol(line + 6, NULL, 10);
  }
  if (status) fclose(status);
  return peak;
}

int main(int argc, char** argv) {
  if (argc < 2 || !limitFileSize()) return 2;
  const char* command = argv[1];
  int32_t result = 12345;
  if (strcmp(command, "fresh") == 0) {
    getResultOndravel(&result);
    printf("result=%d\n", result);
  } else if (strcmp(command, "init") == 0 && argc >= 4) {
    initLocal(argv[2], argv[3], argc >= 5 ? argv[4] : "");
    getResultOndravel(&result);
    printf("result=%d\n", result);
    closeOndravel();
  } else if (strcmp(command, "version") == 0) {
    char buffer[256] = "unchanged";
    getVersionDLL(buffer);
    printf("version=%s\n", buffer);
  } else if (strcmp(command, "download") == 0 && argc >= 6) {
    initLocal(argv[2], argv[3], argv[4]);
    downloadUntil(argv[5]);
    printf("started=%d\n", waitForRun());
    getResultOndravel(&result);
    printf("result=%d\n", result);
    printCodes();
    closeOndravel();
  } else if (strcmp(command, "light-run") == 0 && argc >= 3) {
    /* A whole run from Ondravel.ini in the current directory, as a host application does it, then
     * the peak memory of the process. */
    initOndravelLight();
    uint32_t count = 0;
    getVersionCount(&count);
    printf("count=%u\n", count);
    downloadUntil(argv[2]);
    printf("ended=%d\n", waitForRun());
    printCodes();
    closeOndravel();
    printf("peak_kib=%ld\n", peakResidentKib());
  } else if (strcmp(command, "discover") == 0) {
    /* Discovery from Ondravel.ini in the current directory: each version's name and the length
     * of its description as a host's buffers receive them, then the peak memory of the process. */
    initOndravelLight();
    uint32_t count = 0;
    getVersionCount(&count);
    printf("count=%u\n", count);
    for (uint32_t i = 0; i < count; ++i) {
      char name[1024] = "", info[1024] = "";
      uint32_t kind, blocking, saved;
      getVersionInfo((int32_t)i, name, sizeof name, info, sizeof info, &kind, &blocking, &saved);
      printf("name%u=%s\ninfo%u=%zu\n", i, name, i, strlen(info));
    }
    printCodes();
    closeOndravel();
    printf("peak_kib=%ld\n", peakResidentKib());
  } else if (strcmp(command, "unload-during-run") == 0 && argc >= 7) {
    /* Loads the component a second time by path, starts a download through that handle and
     * unloads it while the download thread still runs. */
    void* library = dlopen(argv[6], RTLD_NOW | RTLD_LOCAL);
    if (!library) return 3;
    void (*start)(const char*) = (void (*)(const char*))dlsym(library, "downloadUntil");
    initLocal(argv[2], argv[3], argv[4]);
    uint32_t count = 0;
    getVersionCount(&count);
    printf("count=%u\n", count);
    start(argv[5]);
    printf("unloaded=%d\n", dlclose(library) == 0);
    sleepMs(200);
    fflush(stdout);
    return 0;
  } else if (strcmp(command, "exit-during-run") == 0 && argc >= 6) {
    /* Leaves without closing the component while its download thread runs. */
    initLocal(argv[2], argv[3], argv[4]);
    uint32_t count = 0;
    getVersionCount(&count);
    printf("count=%u\n", count);
    downloadUntil(argv[5]);
    fflush(stdout);
    return 0;
  } else if (strcmp(command, "hold") == 0 && argc >= 6) {
    /* Keeps the component initialised until the file argv[5] exists (bounded), then initialises
     * it again on the same directories and discovers, as a host that goes on working. */
    initLocal(argv[2], argv[3], argv[4]);
    getResultOndravel(&result);
    printf("result=%d\n", result);
    fflush(stdout);
    for (int i = 0; i < 6000 && access(argv[5], F_OK) != 0; ++i) sleepMs(10);
    initLocal(argv[2], argv[3], argv[4]);
    getResultOndravel(&result);
    printf("again=%d\n", result);
    uint32_t count = 0;
    getVersionCount(&count);
    printf("count=%u\n", count);
    closeOndravel();
  } else {
    return 2;
  }
  return 0;
}
