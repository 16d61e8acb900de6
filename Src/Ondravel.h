/*
 * Ondravel: the update component's interface for host applications.
 *
 * Every function reports through its pointer arguments and through the status record,
 * read back with getResultOndravel / getResultOndravelEx. Texts are NUL-terminated
 * UTF-8 strings; the host keeps ownership of every buffer it passes.
 */
#ifndef ONDRAVEL_H
#define ONDRAVEL_H

#include <stdint.h>

#if defined(ONDRAVEL_BUILDING)
#define ONDRAVEL_API __attribute__((visibility("default")))
#else
#define ONDRAVEL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Initialises the component from the fifteen settings, in this order. */
ONDRAVEL_API void initOndravel(const char* extract, const char* cible, const char* flagFile, const char* proxy,
                               const char* userProxy, const char* pswdProxy, const char* urlLancement,
                               const char* nomNotes, const char* motDePasseNotes, const char* nomApplication,
                               const char* langue, const char* numeroVersion, const char* extractMode,
                               const char* localDir, const char* localFilename);
/* Initialises the component from "Ondravel.ini" in the current directory. */
ONDRAVEL_API void initOndravelLight(void);
/* Stops and awaits a running download, then releases the configuration and the manager. */
ONDRAVEL_API void closeOndravel(void);
/* Discovers the versions offered after the current one and gives their number. */
ONDRAVEL_API void getVersionCount(uint32_t* count);
/* Copies one discovered version's description into the host's buffers. */
ONDRAVEL_API void getVersionInfo(int32_t index, char* name, uint32_t nameCapacity, char* info, uint32_t infoCapacity,
                                 uint32_t* kind, uint32_t* blocking, uint32_t* saved);
/* Starts the background download of every version up to and including the target. */
ONDRAVEL_API void downloadUntil(const char* targetVersion);
/* Asks the running download to stop: a part in transfer is given up within about a second; does not wait. */
ONDRAVEL_API void closeDownload(void);
/* Progress: in-transfer flag, versions of the run, current version, its steps and steps done. */
ONDRAVEL_API void getStatusOndravel(uint32_t* inTransfer, uint32_t* total, uint32_t* number, uint32_t* stepsTotal,
                                    uint32_t* stepsDone);
/* One result code for the host: 1 success, 0 not done yet, negative a failure. */
ONDRAVEL_API void getResultOndravel(int32_t* result);
/* The status record's three codes: result, primary and secondary. */
ONDRAVEL_API void getResultOndravelEx(int32_t* result, int32_t* primary, int32_t* secondary);
/* Copies the component's file version ("M, m, p, b") into the buffer (at least 64 bytes). */
ONDRAVEL_API void getVersionDLL(char* buffer);

#ifdef __cplusplus
}
#endif

#endif
