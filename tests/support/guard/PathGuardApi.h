/* The C side of PathGuard.h. */
#ifndef ONDRAVEL_PATH_GUARD_API_H
#define ONDRAVEL_PATH_GUARD_API_H
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
void pathguard_confine(const char* root);
void pathguard_release(void);
/* Writes the refused paths, one per line, as far as capacity allows; gives how many there were. */
size_t pathguard_refused(char* out, size_t capacity);
#ifdef __cplusplus
}
#endif
#endif
