// A library with the engine's entry point names but not its layout.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#define ENGINE_EXPORT extern "C" __attribute__((visibility("default")))

struct FakePropVariant {
  uint16_t vt, reserved1, reserved2, reserved3;
  uint64_t value;
};

ENGINE_EXPORT int32_t CreateObject(const void*, const void*, void**) { std::abort(); }
ENGINE_EXPORT void SysFreeString(wchar_t*) { std::abort(); }

#ifndef FAKE_ENGINE_WITHOUT_MODULE_PROP
ENGINE_EXPORT int32_t GetModuleProp(uint32_t propId, FakePropVariant* value) {
  std::memset(value, 0, sizeof(*value));
  value->vt = 19;  // VT_UI4
  value->value = propId == 0 ? FAKE_ENGINE_INTERFACE_TYPE : 0x170001;
  return 0;
}
#endif
