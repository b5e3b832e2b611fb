#pragma once

// IObjectSafety for class T: the options in supported can be switched on per interface that T
// has; every object starts with none enabled.
#include <windows.h>

#include <objsafe.h>

namespace atl {

template <class T, DWORD supported>
class IObjectSafetyImpl : public IObjectSafety {
 public:
  STDMETHOD(GetInterfaceSafetyOptions)
  (REFIID iid, DWORD* supportedOptions, DWORD* enabledOptions) override {
    if (!supportedOptions || !enabledOptions) return E_POINTER;
    HRESULT result = HasInterface(iid);
    if (FAILED(result)) {
      *supportedOptions = 0;
      *enabledOptions = 0;
      return result;
    }
    *supportedOptions = supported;
    *enabledOptions = m_enabled;
    return S_OK;
  }
  STDMETHOD(SetInterfaceSafetyOptions)(REFIID iid, DWORD mask, DWORD options) override {
    if (FAILED(HasInterface(iid))) return E_NOINTERFACE;
    if (mask & ~supported) return E_FAIL;
    m_enabled = (m_enabled & ~mask) | (mask & options);
    return S_OK;
  }

 private:
  // The object itself is asked (not an aggregate's outer object).
  HRESULT HasInterface(REFIID iid) {
    IUnknown* found = nullptr;
    HRESULT result =
        static_cast<T*>(this)->InternalQueryInterface(iid, reinterpret_cast<void**>(&found));
    if (SUCCEEDED(result) && found) found->Release();
    return result;
  }

  DWORD m_enabled = 0;
};

}  // namespace atl
