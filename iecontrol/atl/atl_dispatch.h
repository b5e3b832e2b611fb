#pragma once

// IDispatch for a dual interface I, answered from the registered type library's description of
// I: names and calls go through ITypeInfo, so the vtable and the dispatch ids cannot disagree.
// A member that the library marks restricted is not there for a dispatch caller: its name is
// unknown and its id calls nothing, whatever the system's ITypeInfo would make of it. That keeps
// scripts from the methods that take the control's own C++ objects, and from IUnknown's and
// IDispatch's own members, which stdole2 marks so.
#include <windows.h>

#include <oleauto.h>

#include <algorithm>
#include <utility>
#include <vector>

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
    if (FAILED(result)) return result;
    result = info->GetIDsOfNames(names, count, ids);
    if (!ids || count == 0 || !IsRestricted(ids[0])) return result;
    for (UINT index = 0; index < count; ++index) ids[index] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  STDMETHOD(Invoke)
  (DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* parameters, VARIANT* result,
   EXCEPINFO* exception, UINT* badArgument) override {
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    ITypeInfo* info = nullptr;
    HRESULT found = TypeInfo(lcid, &info);
    if (FAILED(found)) return found;
    if (IsRestricted(id)) return DISP_E_MEMBERNOTFOUND;
    return DispInvoke(static_cast<I*>(this), info, id, flags, parameters, result, exception,
                      badArgument);
  }

 private:
  // Only after TypeInfo has succeeded, which fills the list.
  static bool IsRestricted(MEMBERID id) {
    return std::find(s_restricted.begin(), s_restricted.end(), id) != s_restricted.end();
  }

  // The ids of the members that the description marks restricted.
  static HRESULT RestrictedMembers(ITypeInfo* info, std::vector<MEMBERID>& restricted) {
    TYPEATTR* attributes = nullptr;
    HRESULT result = info->GetTypeAttr(&attributes);
    if (FAILED(result)) return result;
    WORD const functions = attributes->cFuncs;
    info->ReleaseTypeAttr(attributes);
    for (WORD index = 0; index < functions; ++index) {
      FUNCDESC* function = nullptr;
      result = info->GetFuncDesc(index, &function);
      if (FAILED(result)) return result;
      if (function->wFuncFlags & FUNCFLAG_FRESTRICTED) restricted.push_back(function->memid);
      info->ReleaseFuncDesc(function);
    }
    return S_OK;
  }

  // The description, and with it the list of restricted members, is loaded once, on first use,
  // and kept until the module ends; a description whose members cannot be read is not used. The
  // library is registered for lcid 0x409 only; a caller's other language falls back to it.
  static HRESULT TypeInfo(LCID lcid, ITypeInfo** info) {
    CComCritSecLock lock(_pAtlModule->CriticalSection());
    if (!s_typeInfo) {
      CComPtr<ITypeLib> library;
      HRESULT result = LoadRegTypeLib(*plibid, major, minor, lcid, &library);
      if (FAILED(result) && lcid != kLibraryLcid)
        result = LoadRegTypeLib(*plibid, major, minor, kLibraryLcid, &library);
      if (FAILED(result)) return result;
      CComPtr<ITypeInfo> loaded;
      result = library->GetTypeInfoOfGuid(*piid, &loaded);
      if (FAILED(result)) return result;
      std::vector<MEMBERID> restricted;
      result = RestrictedMembers(loaded.get(), restricted);
      if (FAILED(result)) return result;
      s_restricted = std::move(restricted);
      s_typeInfo = loaded.get();
      s_typeInfo->AddRef();
      _pAtlModule->AddTermFunc(&ReleaseTypeInfo);
    }
    *info = s_typeInfo;
    return S_OK;
  }
  static void ReleaseTypeInfo() {
    ITypeInfo* info = s_typeInfo;
    s_typeInfo = nullptr;
    s_restricted.clear();
    if (info) info->Release();
  }

  static constexpr LCID kLibraryLcid = 0x409;
  static inline ITypeInfo* s_typeInfo = nullptr;
  static inline std::vector<MEMBERID> s_restricted;
};

}  // namespace atl
