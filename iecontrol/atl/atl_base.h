#pragma once

// The small part of an ATL-style layer that the control needs: owning wrappers for COM
// references, SAFEARRAYs, VARIANTs and critical sections, and the single-threaded model.
// Written for this control; none of it is taken from ATL.
#include <windows.h>

#include <ole2.h>
#include <oleauto.h>

#include <utility>

namespace atl {

// A critical section whose initialisation can fail (it may allocate), so that a module can
// refuse to load instead of crashing later.
class CComCriticalSection {
 public:
  CComCriticalSection() = default;
  ~CComCriticalSection() {
    if (m_initialized) DeleteCriticalSection(&m_section);
  }
  CComCriticalSection(CComCriticalSection const&) = delete;
  CComCriticalSection& operator=(CComCriticalSection const&) = delete;

  HRESULT Init() {
    if (m_initialized) return S_OK;
    if (!InitializeCriticalSectionAndSpinCount(&m_section, 0))
      return HRESULT_FROM_WIN32(GetLastError());
    m_initialized = true;
    return S_OK;
  }
  void Lock() { EnterCriticalSection(&m_section); }
  void Unlock() { LeaveCriticalSection(&m_section); }

 private:
  CRITICAL_SECTION m_section;
  bool m_initialized = false;
};

// Holds a critical section for the lifetime of the scope.
class CComCritSecLock {
 public:
  explicit CComCritSecLock(CComCriticalSection& section) : m_section(section) { m_section.Lock(); }
  ~CComCritSecLock() { m_section.Unlock(); }
  CComCritSecLock(CComCritSecLock const&) = delete;
  CComCritSecLock& operator=(CComCritSecLock const&) = delete;

 private:
  CComCriticalSection& m_section;
};

// Owns one reference to a COM interface.
template <class T>
class CComPtr {
 public:
  CComPtr() = default;
  CComPtr(CComPtr const& other) : m_p(other.m_p) {
    if (m_p) m_p->AddRef();
  }
  CComPtr(CComPtr&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
  ~CComPtr() { Release(); }
  CComPtr& operator=(CComPtr other) noexcept {
    std::swap(m_p, other.m_p);
    return *this;
  }

  void Release() {
    T* old = m_p;
    m_p = nullptr;
    if (old) old->Release();
  }
  // For out parameters: the old reference is dropped first.
  T** operator&() {
    Release();
    return &m_p;
  }
  T* operator->() const { return m_p; }
  T* get() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  void** out() {
    Release();
    return reinterpret_cast<void**>(&m_p);
  }

 private:
  T* m_p = nullptr;
};

// Owns one SAFEARRAY.
class CComSafeArrayPtr {
 public:
  explicit CComSafeArrayPtr(SAFEARRAY* array = nullptr) : m_array(array) {}
  ~CComSafeArrayPtr() {
    if (m_array) SafeArrayDestroy(m_array);
  }
  CComSafeArrayPtr(CComSafeArrayPtr const&) = delete;
  CComSafeArrayPtr& operator=(CComSafeArrayPtr const&) = delete;

  SAFEARRAY* get() const { return m_array; }

 private:
  SAFEARRAY* m_array;
};

// Owns one VARIANT's content.
class CComVariant {
 public:
  CComVariant() { VariantInit(&m_value); }
  ~CComVariant() { VariantClear(&m_value); }
  CComVariant(CComVariant const&) = delete;
  CComVariant& operator=(CComVariant const&) = delete;

  VARIANT* get() { return &m_value; }
  // Moves the content into target, whose own content is cleared first.
  void MoveTo(VARIANT* target) {
    VariantClear(target);
    *target = m_value;
    VariantInit(&m_value);
  }

 private:
  VARIANT m_value;
};

// Reference counting for objects used by one apartment's thread only.
struct CComSingleThreadModel {
  static ULONG Increment(LONG* count) { return static_cast<ULONG>(++*count); }
  static ULONG Decrement(LONG* count) { return static_cast<ULONG>(--*count); }
};

}  // namespace atl
