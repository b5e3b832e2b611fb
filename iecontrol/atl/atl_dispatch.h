#pragma once

// IDispatch for a dual interface I, answered from the registered type library's description of
// I: names and calls go through ITypeInfo, so the vtable and the dispatch ids cannot disagree.
#include <windows.h>

#include <oleauto.h>

#include "iecontrol/atl/atl_module.h"

namespace atl {

template <class I, IID const* piid, GUID const* plibid, WORD major, WORD minor>
class IDispatchImpl : public I {
 public:
  STDMETHOD(GetTypeInfoCount)(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT index, LCID lcid, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    ITypeInfo* found = nullptr;
    HRESULT result = TypeInfo(lcid, &found);
    if (FAILED(result)) return result;
    found->AddRef();
    *info = found;
    return S_OK;
  }
  STDMETHOD(GetIDsOfNames)
  (REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    ITypeInfo* info = nullptr;
    HRESULT result = TypeInfo(lcid, &info);
    return FAILED(result) ? result : info->GetIDsOfNames(names, count, ids);
  }
  STDMETHOD(Invoke)
  (DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* parameters, VARIANT* result,
   EXCEPINFO* exception, UINT* badArgument) override {
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    ITypeInfo* info = nullptr;
    HRESULT found = TypeInfo(lcid, &info);
    if (FAILED(found)) return found;
    return DispInvoke(static_cast<I*>(this), info, id, flags, parameters, result, exception,
                      badArgument);
  }

 private:
  // The description is loaded once, on first use, and kept until the module ends. The library
  // is registered for lcid 0x409 only; a caller's other language falls back to it.
  static HRESULT TypeInfo(LCID lcid, ITypeInfo** info) {
    CComCritSecLock lock(_pAtlModule->CriticalSection());
    if (!s_typeInfo) {
      CComPtr<ITypeLib> library;
      HRESULT result = LoadRegTypeLib(*plibid, major, minor, lcid, &library);
      if (FAILED(result) && lcid != kLibraryLcid)
        result = LoadRegTypeLib(*plibid, major, minor, kLibraryLcid, &library);
      if (FAILED(result)) return result;
      ITypeInfo* loaded = nullptr;
      result = library->GetTypeInfoOfGuid(*piid, &loaded);
      if (FAILED(result)) return result;
      s_typeInfo = loaded;
      _pAtlModule->AddTermFunc(&ReleaseTypeInfo);
    }
    *info = s_typeInfo;
    return S_OK;
  }
  static void ReleaseTypeInfo() {
    ITypeInfo* info = s_typeInfo;
    s_typeInfo = nullptr;
    if (info) info->Release();
  }

  static constexpr LCID kLibraryLcid = 0x409;
  static inline ITypeInfo* s_typeInfo = nullptr;
};

}  // namespace atl
