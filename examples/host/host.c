/* A host application of the Ondravel component, in C: it initialises the component from
 * Ondravel.ini in the current directory, lists the versions offered after its own, downloads and
 * stages them up to the last one (or the version given as argument) while it polls the progress,
 * and closes the component. Exit status 0 when every version up to the target is staged. The
 * progress line shows the version and step from the component and, while a part arrives, the
 * bytes, their rate and the time left from the host kit (OndravelProgress.h). */
#define _POSIX_C_SOURCE 200809L
#include <Ondravel.h>
#include <OndravelProgress.h>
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

/* The bytes of the transfer, appended to line: how many of how many, then the rate and the time
 * left once the reader has measured them. Nothing while no part is in transfer. */
static void appendBytes(OndravelProgress* bytes, char* line, size_t size) {
  OndravelTransfer transfer;
  size_t used = strlen(line);
  if (!readOndravelProgress(bytes, &transfer)) return;
  used += (size_t)snprintf(line + used, size - used, ", %llu of %llu bytes", (unsigned long long)transfer.done,
                           (unsigned long long)transfer.expected);
  if (used < size && transfer.hasRate) used += (size_t)snprintf(line + used, size - used, ", %.0f B/s", transfer.rate);
  if (used < size && transfer.hasSecondsLeft) snprintf(line + used, size - used, ", %.0f s left", transfer.secondsLeft);
}

/* A reader of the bytes in the working directory that Ondravel.ini names, with the release index
 * the component keeps there; NULL when the ini names none. */
static OndravelProgress* openBytes(void) {
  char work[4096], index[4200];
  if (!getOndravelWorkingDirectory("Ondravel.ini", work, sizeof work)) return NULL;
  snprintf(index, sizeof index, "%s/%s", work, ONDRAVEL_KEPT_INDEX);
  return openOndravelProgress(work, index);
}

/* Closes the component, which stops and awaits a download still running. */
static int finish(int status) {
  closeOndravel();
  return status;
}

int main(int argc, char** argv) {
  char name[256], info[1024], target[256] = "", line[512], shown[512] = "";
  uint32_t count = 0, i, kind, blocking, saved;
  uint32_t inTransfer = 1, total = 0, number = 0, stepsTotal = 0, stepsDone = 0;
  int32_t primary = 0;
  int polls;
  OndravelProgress* bytes;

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
  bytes = openBytes();
  /* The primary code reads ONDRAVEL_PRIMARY_NOTHING_YET while the download thread runs. Bounded: ten minutes. */
  for (polls = 0; polls < 3000; ++polls) {
    getStatusOndravel(&inTransfer, &total, &number, &stepsTotal, &stepsDone);
    snprintf(line, sizeof line, "version %u of %u, step %u of %u", number, total, stepsDone, stepsTotal);
    appendBytes(bytes, line, sizeof line);
    if (strcmp(line, shown) != 0) {
      /* Over the line shown before, padded to its length: a shorter line leaves none of it. */
      printf("\r%-*s", (int)strlen(shown), line);
      fflush(stdout);
      strcpy(shown, line);
    }
    succeeded("download", &primary);
    if (!inTransfer && primary != ONDRAVEL_PRIMARY_NOTHING_YET) break;
    sleepMs(200);
  }
  closeOndravelProgress(bytes);
  printf("\n%s %s\n", primary == ONDRAVEL_PRIMARY_OK ? "staged up to" : "could not stage", target);
  return finish(primary == ONDRAVEL_PRIMARY_OK ? 0 : 1);
}
