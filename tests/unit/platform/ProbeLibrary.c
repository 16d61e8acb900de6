/* Loaded by the dynamic-library and module-path tests. */
__attribute__((visibility("default"))) int ondravelPlatformProbe(void) { return 4217; }
