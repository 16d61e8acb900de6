/* The bytes of a download in progress for a host written in C: the host kit's TransferProgress
 * (hostkit/TransferProgress.h) behind plain functions and structures. It reads the files the
 * component keeps in its working directory, never calls the component, and may be polled from any
 * thread while the download thread runs. Installed beside Ondravel.h, in the static library
 * ondravel_hostkit, which needs the C++ runtime (pkg-config ondravel-hostkit, or the CMake target
 * Ondravel::hostkit, adds it). */
#ifndef ONDRAVEL_PROGRESS_H
#define ONDRAVEL_PROGRESS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The name, in the working directory, of the release index the component keeps while one is in
 * use: give its path to openOndravelProgress for figures that count the whole version. */
#define ONDRAVEL_KEPT_INDEX ".ondravel-index"

/* One reading. Without a part in transfer (between runs, while a run prepares or unpacks, after a
 * stop) active is 0 and every other field is 0 or empty. */
/* NOLINTNEXTLINE(modernize-use-using): C has no alias declaration */
typedef struct OndravelTransfer {
  int32_t active;         /* 1 while a part of a version is in transfer, or has arrived and waits to be joined */
  uint32_t partNumber;    /* the part's place in the version's file list, from 1; 0 when unknown */
  uint32_t partCount;     /* the version's parts, from the index; 0 without one */
  int32_t wholeVersion;   /* 1 when done and expected count every part of the version (the index's sizes) */
  uint64_t done;          /* bytes received */
  uint64_t expected;      /* bytes in all; 0 while unknown (no index, and the part's answer not come yet) */
  int32_t hasRate;        /* 1 once two readings at least a second apart saw the same transfer */
  double rate;            /* bytes per second over at least the last second, when hasRate */
  int32_t hasSecondsLeft; /* 1 when the rate is above 0 and expected is known */
  double secondsLeft;     /* (expected - done) / rate, when hasSecondsLeft */
  char version[256];      /* the version in transfer, cut to 255 bytes */
  char part[1024];        /* the part's file-list line, cut to 1023 bytes */
} OndravelTransfer;

/* A reader of one working directory; it keeps the previous reading, which the rate needs. */
/* NOLINTNEXTLINE(modernize-use-using): C has no alias declaration */
typedef struct OndravelProgress OndravelProgress;

/* A reader of the working directory (the component's EXTRACT, as the host's current directory
 * resolves it) with, when indexPath is neither NULL nor empty, the release index at that path
 * (normally workingDirectory "/" ONDRAVEL_KEPT_INDEX; read at each reading, a missing or unreadable
 * one giving the figures of the part alone). NULL when workingDirectory is NULL or memory is short.
 * Close it with closeOndravelProgress. */
OndravelProgress* openOndravelProgress(const char* workingDirectory, const char* indexPath);

/* Fills *transfer from one look at the working directory now; transfer->active, also returned
 * (0 as well when progress or transfer is NULL, the structure then left as it was). */
int32_t readOndravelProgress(OndravelProgress* progress, OndravelTransfer* transfer);

/* Frees the reader; NULL is allowed. */
void closeOndravelProgress(OndravelProgress* progress);

/* The working directory ([Config] EXTRACT) of the Ondravel.ini at iniPath, read as the component
 * reads it, cut to size - 1 bytes; 1 when the file names one, 0 (and an empty text when size is
 * above 0) otherwise. */
int32_t getOndravelWorkingDirectory(const char* iniPath, char* directory, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif /* ONDRAVEL_PROGRESS_H */
