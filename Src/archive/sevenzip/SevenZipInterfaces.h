#pragma once
// Our declarations of the 7-Zip engine's archive interfaces, following its published layout for
// engines of version 23 and later built for Linux: IUnknown has no virtual destructor, HRESULT,
// ULONG and PROPID are 32-bit, wchar_t (and so BSTR) is UTF-32, methods use the C++ default
// calling convention. SevenZipEngine checks the engine's own report of its layout before any
// object of it is used.
#include <cstdint>
#include <cstring>

// The engine's objects are of the engine's own C++ types, which the undefined-behaviour
// sanitizer's dynamic type check cannot relate to the declarations below: the functions that call
// into engine objects are left out of that one check.
#define SEVENZIP_CALLS_ENGINE __attribute__((no_sanitize("vptr")))

namespace sevenzip {

static_assert(sizeof(wchar_t) == 4, "the engine's strings are UTF-32 on this platform");

using HRESULT = int32_t;
using ULONG = uint32_t;
using PROPID = uint32_t;
using VARTYPE = uint16_t;
using BSTR = wchar_t*;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

struct GUID {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// {23170F69-40C1-278A-0000-00gg00ii0000}: the engine's interface identifiers by group and id.
constexpr GUID engineInterfaceId(uint8_t group, uint8_t id) {
  return GUID{0x23170F69, 0x40C1, 0x278A, {0x00, 0x00, 0x00, group, 0x00, id, 0x00, 0x00}};
}
// {23170F69-40C1-278A-1000-000110ff0000}: the format handler classes.
constexpr GUID formatClassId(uint8_t format) {
  return GUID{0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, format, 0x00, 0x00}};
}

inline constexpr GUID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID IID_IInStream = engineInterfaceId(0x03, 0x03);
inline constexpr GUID IID_IOutStream = engineInterfaceId(0x03, 0x04);
inline constexpr GUID IID_IStreamGetSize = engineInterfaceId(0x03, 0x06);
inline constexpr GUID IID_ICryptoGetTextPassword = engineInterfaceId(0x05, 0x10);
inline constexpr GUID IID_IInArchive = engineInterfaceId(0x06, 0x60);
inline constexpr GUID IID_ISetProperties = engineInterfaceId(0x06, 0x03);

inline constexpr GUID CLSID_Format7z = formatClassId(0x07);
inline constexpr GUID CLSID_FormatRar = formatClassId(0x03);
inline constexpr GUID CLSID_FormatZip = formatClassId(0x01);

// Item properties.
constexpr PROPID kpidPath = 3;
constexpr PROPID kpidIsDir = 6;
constexpr PROPID kpidSize = 7;
constexpr PROPID kpidAttrib = 9;
constexpr PROPID kpidMTime = 12;
constexpr PROPID kpidMethod = 22;

// Property value types.
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_UI4 = 19;
constexpr VARTYPE VT_UI8 = 21;
constexpr VARTYPE VT_FILETIME = 64;

// Ask modes of an extraction.
constexpr int32_t kAskExtract = 0;
constexpr int32_t kAskTest = 1;
constexpr int32_t kAskSkip = 2;

// Operation results of one item.
constexpr int32_t kOperationOk = 0;
constexpr int32_t kUnsupportedMethod = 1;
constexpr int32_t kDataError = 2;
constexpr int32_t kCrcError = 3;

// Seek origins.
constexpr uint32_t kSeekSet = 0;
constexpr uint32_t kSeekCurrent = 1;
constexpr uint32_t kSeekEnd = 2;

// Attribute bit telling that the high 16 bits hold Unix permission bits.
constexpr uint32_t kAttributeUnixExtension = 0x8000;

struct FILETIME {
  uint32_t dwLowDateTime;
  uint32_t dwHighDateTime;
};

struct PROPVARIANT {
  VARTYPE vt;
  uint16_t wReserved1;
  uint16_t wReserved2;
  uint16_t wReserved3;
  union {
    int16_t boolVal;  // VARIANT_TRUE is -1
    uint32_t ulVal;
    uint64_t uhVal;
    FILETIME filetime;
    BSTR bstrVal;
  };
};
static_assert(sizeof(PROPVARIANT) == 16, "the engine's PROPVARIANT is 16 bytes");

// Module properties reported by GetModuleProp.
constexpr PROPID kModuleInterfaceType = 0;
constexpr PROPID kModuleVersion = 1;
// Interface type of an engine whose IUnknown has no virtual destructor: the layout below.
constexpr uint32_t kInterfaceWithoutVirtualDestructor = 0;

// Interfaces: no virtual destructor, as in the engine; objects end themselves in Release.
struct IUnknown {
  virtual HRESULT QueryInterface(const GUID& iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

struct ISequentialInStream : IUnknown {
  virtual HRESULT Read(void* data, uint32_t size, uint32_t* processedSize) = 0;

 protected:
  ~ISequentialInStream() = default;
};

struct IInStream : ISequentialInStream {
  virtual HRESULT Seek(int64_t offset, uint32_t seekOrigin, uint64_t* newPosition) = 0;

 protected:
  ~IInStream() = default;
};

struct IStreamGetSize : IUnknown {
  virtual HRESULT GetSize(uint64_t* size) = 0;

 protected:
  ~IStreamGetSize() = default;
};

struct ISequentialOutStream : IUnknown {
  virtual HRESULT Write(const void* data, uint32_t size, uint32_t* processedSize) = 0;

 protected:
  ~ISequentialOutStream() = default;
};

struct IOutStream : ISequentialOutStream {
  virtual HRESULT Seek(int64_t offset, uint32_t seekOrigin, uint64_t* newPosition) = 0;
  virtual HRESULT SetSize(uint64_t newSize) = 0;

 protected:
  ~IOutStream() = default;
};

struct IProgress : IUnknown {
  virtual HRESULT SetTotal(uint64_t total) = 0;
  virtual HRESULT SetCompleted(const uint64_t* completeValue) = 0;

 protected:
  ~IProgress() = default;
};

struct IArchiveOpenCallback : IUnknown {
  virtual HRESULT SetTotal(const uint64_t* files, const uint64_t* bytes) = 0;
  virtual HRESULT SetCompleted(const uint64_t* files, const uint64_t* bytes) = 0;

 protected:
  ~IArchiveOpenCallback() = default;
};

struct IArchiveExtractCallback : IProgress {
  virtual HRESULT GetStream(uint32_t index, ISequentialOutStream** outStream, int32_t askExtractMode) = 0;
  virtual HRESULT PrepareOperation(int32_t askExtractMode) = 0;
  virtual HRESULT SetOperationResult(int32_t operationResult) = 0;

 protected:
  ~IArchiveExtractCallback() = default;
};

struct ICryptoGetTextPassword : IUnknown {
  virtual HRESULT CryptoGetTextPassword(BSTR* password) = 0;

 protected:
  ~ICryptoGetTextPassword() = default;
};

struct IInArchive : IUnknown {
  virtual HRESULT Open(IInStream* stream, const uint64_t* maxCheckStartPosition,
                       IArchiveOpenCallback* openCallback) = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT GetNumberOfItems(uint32_t* numItems) = 0;
  virtual HRESULT GetProperty(uint32_t index, PROPID propID, PROPVARIANT* value) = 0;
  virtual HRESULT Extract(const uint32_t* indices, uint32_t numItems, int32_t testMode,
                          IArchiveExtractCallback* extractCallback) = 0;
  virtual HRESULT GetArchiveProperty(PROPID propID, PROPVARIANT* value) = 0;
  virtual HRESULT GetNumberOfProperties(uint32_t* numProps) = 0;
  virtual HRESULT GetPropertyInfo(uint32_t index, BSTR* name, PROPID* propID, VARTYPE* varType) = 0;
  virtual HRESULT GetNumberOfArchiveProperties(uint32_t* numProps) = 0;
  virtual HRESULT GetArchivePropertyInfo(uint32_t index, BSTR* name, PROPID* propID, VARTYPE* varType) = 0;

 protected:
  ~IInArchive() = default;
};

// Properties of a format handler, set before it opens an archive.
struct ISetProperties : IUnknown {
  virtual HRESULT SetProperties(const wchar_t* const* names, const PROPVARIANT* values, uint32_t count) = 0;

 protected:
  ~ISetProperties() = default;
};

// Exported entry points of the engine.
using CreateObjectFunction = HRESULT (*)(const GUID* classId, const GUID* interfaceId, void** object);
using GetModulePropFunction = HRESULT (*)(PROPID propID, PROPVARIANT* value);
using SysFreeStringFunction = void (*)(BSTR text);

}  // namespace sevenzip
