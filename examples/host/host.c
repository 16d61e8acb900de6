/* A host application of the Ondravel component, in C: it initialises the component from
 * Ondravel.ini in the current directory, lists the versions offered after its own, downloads and
 * stages them up to the last one (or the version given as argument) while it polls the progress,
 * and closes the component. Exit status 0 when every version up to the target is staged. */
#define _POSIX_C_SOURCE 200809L
#include <Ondravel.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

static void sleepMs(long ms) {
  struct timespec delay;
  delay.tv_sec = ms / 1000;
  delay.tv_nsec = (ms % 1000) * 1000000L;
  nanosleep(&delay, NULL);
}

/* Reads the three codes; 0 (with a line on standard error) when the last call failed. */
static int succeeded(const char* what, int32_t* primary) {
  int32_t result = 0, secondary = 0;
  getResultOndravelEx(&result, primary, &secondary);
  if (result == ONDRAVEL_RESULT_SUCCESS) return 1;
  fprintf(stderr, "%s failed: result %d, primary %d, secondary %d\n", what, result, *primary, secondary);
  return 0;
}

/* Closes the component, which stops and awaits a download still running. */
static int finish(int status) {
  closeOndravel();
  return status;
}

int main(int argc, char** argv) {
  char name[256], info[1024], target[256] = "";
  uint32_t count = 0, i, kind, blocking, saved;
  uint32_t inTransfer = 1, total = 0, number = 0, stepsTotal = 0, stepsDone = 0, shown = (uint32_t)-1;
  int32_t primary = 0;
  int polls;

  initOndravelLight();
  if (!succeeded("initOndravelLight", &primary)) return finish(1);
  getVersionCount(&count);
  if (!succeeded("getVersionCount", &primary)) return finish(1);
  printf("%u version(s) offered\n", count);
  for (i = 0; i < count; ++i) {
    getVersionInfo((int32_t)i, name, sizeof name, info, sizeof info, &kind, &blocking, &saved);
    printf("  %s%s: %s\n", name, blocking ? " (blocking)" : "", info);
    strcpy(target, name);
  }
  if (argc > 1) snprintf(target, sizeof target, "%s", argv[1]);
  if (!*target) return finish(0);

  downloadUntil(target);
  if (!succeeded("downloadUntil", &primary)) return finish(1);
  /* The primary code reads ONDRAVEL_PRIMARY_NOTHING_YET while the download thread runs. Bounded: ten minutes. */
  for (polls = 0; polls < 3000; ++polls) {
    getStatusOndravel(&inTransfer, &total, &number, &stepsTotal, &stepsDone);
    if (number * 1000 + stepsDone != shown) {
      shown = number * 1000 + stepsDone;
      printf("\rversion %u of %u, step %u of %u", number, total, stepsDone, stepsTotal);
      fflush(stdout);
    }
    succeeded("download", &primary);
    if (!inTransfer && primary != ONDRAVEL_PRIMARY_NOTHING_YET) break;
    sleepMs(200);
  }
  printf("\n%s %s\n", primary == ONDRAVEL_PRIMARY_OK ? "staged up to" : "could not stage", target);
  return finish(primary == ONDRAVEL_PRIMARY_OK ? 0 : 1);
}
