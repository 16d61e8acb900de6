#pragma once
// Reference counting in the engine's manner: a count starting at 0, AddRef and Release give the
// new count, and the object deletes itself when Release brings it to 0. CMyComPtr holds one
// reference, so that an object lives while either the component or the engine holds it.
#include <atomic>
#include <utility>

#include "archive/sevenzip/SevenZipInterfaces.h"

namespace sevenzip {

template <class Derived>
class CMyUnknownImp {
 public:
  CMyUnknownImp(const CMyUnknownImp&) = delete;
  CMyUnknownImp& operator=(const CMyUnknownImp&) = delete;

 protected:
  CMyUnknownImp() = default;
  ~CMyUnknownImp() = default;

  ULONG addReference() { return ++m_referenceCount; }
  ULONG releaseReference() {
    const ULONG count = --m_referenceCount;
    if (count == 0) delete static_cast<Derived*>(this);
    return count;
  }
  // Hands out the given side of the object with a new reference.
  template <class Side>
  HRESULT answer(Side* side, void** object) {
    *object = side;
    addReference();
    return S_OK;
  }

 private:
  // Atomic because the engine may let its worker threads hold references.
  std::atomic<ULONG> m_referenceCount{0};
};

template <class T>
class CMyComPtr {
 public:
  CMyComPtr() = default;
  SEVENZIP_CALLS_ENGINE explicit CMyComPtr(T* object) : m_object(object) {
    if (m_object) m_object->AddRef();
  }
  CMyComPtr(const CMyComPtr& other) : CMyComPtr(other.m_object) {}
  CMyComPtr& operator=(CMyComPtr other) {
    std::swap(m_object, other.m_object);
    return *this;
  }
  ~CMyComPtr() { release(); }

  T* get() const { return m_object; }
  T* operator->() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }

  SEVENZIP_CALLS_ENGINE void release() {
    if (m_object) std::exchange(m_object, nullptr)->Release();
  }
  // Out parameter of an engine call that hands over an object with its reference already taken.
  void** receive() {
    release();
    return reinterpret_cast<void**>(&m_object);
  }
  // Gives the reference away to a caller that takes ownership of it (an engine out parameter).
  T* detach() { return std::exchange(m_object, nullptr); }

 private:
  T* m_object = nullptr;
};

}  // namespace sevenzip
