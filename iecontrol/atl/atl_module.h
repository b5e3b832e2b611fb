#pragma once

// The module of an in-process COM server in the ATL style: its lock count, the object map with
// one class factory per class (made on first request and kept for the module's life), the
// class factory and the plain and aggregated object wrappers.
#include <windows.h>

#include <comcat.h>
#include <ole2.h>

#include <initializer_list>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "iecontrol/atl/atl_base.h"
#include "iecontrol/atl/atl_registrar.h"

namespace atl {

// One class of the server: how to make its objects, register it and name its categories.
struct ObjectMapEntry {
  CLSID const* clsid;
  HRESULT (*createInstance)(IUnknown* outer, REFIID iid, void** object);
  HRESULT (*updateRegistry)(bool registering);
  CATID const* const* categories;  // null-terminated
  IUnknown* factory;               // made once, under the module's critical section
};

// What every module has; CAtlDllModuleT adds the DLL's entry points.
class CAtlModule {
 public:
  CAtlModule(ObjectMapEntry* objectMap, std::size_t objectCount, GUID const& libid,
             GUID const& appid);
  virtual ~CAtlModule();
  CAtlModule(CAtlModule const&) = delete;
  CAtlModule& operator=(CAtlModule const&) = delete;

  // Objects and locked servers keep the DLL loaded; the count changes from any thread.
  LONG Lock() { return InterlockedIncrement(&m_lockCount); }
  LONG Unlock() { return InterlockedDecrement(&m_lockCount); }
  LONG GetLockCount() const { return m_lockCount; }

  CComCriticalSection& CriticalSection() { return m_section; }
  HINSTANCE Instance() const { return m_instance; }
  GUID const& Libid() const { return m_libid; }
  GUID const& Appid() const { return m_appid; }

  // Runs at the module's end, for what must be released while the process still has the DLL.
  void AddTermFunc(void (*function)());

  // Runs registry script resource id (of the given language) to register or unregister, with
  // the module's replacements and extra.
  HRESULT UpdateRegistryFromResource(UINT id, WORD language, bool registering,
                                     Replacements const& extra);
  virtual void AddCommonRGSReplacements(Replacements& replacements);

  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object);
  // The whole registration but the proxy/stub's: the module's own script, each class's script
  // and categories, and the type library (TYPELIB 1).
  HRESULT RegisterServer();
  HRESULT UnregisterServer();

 protected:
  // The module's own script (its AppID), registered before the classes.
  virtual HRESULT UpdateRegistryAppId(bool registering) = 0;

  BOOL ModuleMain(HINSTANCE instance, DWORD reason);

 private:
  ObjectMapEntry* m_objectMap;
  std::size_t m_objectCount;
  GUID m_libid;
  GUID m_appid;
  LONG m_lockCount = 0;
  CComCriticalSection m_section;
  HRESULT m_initResult;
  HINSTANCE m_instance = nullptr;
  std::vector<void (*)()> m_termFunctions;
};

// The one module of the DLL; set by its constructor.
extern CAtlModule* _pAtlModule;

// A DLL's module: T is the derived module class.
template <class T>
class CAtlDllModuleT : public CAtlModule {
 public:
  using CAtlModule::CAtlModule;

  BOOL DllMain(HINSTANCE instance, DWORD reason, void*) { return ModuleMain(instance, reason); }
  HRESULT DllCanUnloadNow() { return GetLockCount() == 0 ? S_OK : S_FALSE; }
  HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    return GetClassObject(clsid, iid, object);
  }
  HRESULT DllRegisterServer() { return RegisterServer(); }
  HRESULT DllUnregisterServer() { return UnregisterServer(); }
};

// Answers QueryInterface from a list of (iid, interface pointer) in the order given.
struct InterfaceEntry {
  IID const* iid;
  IUnknown* pointer;
};
HRESULT AnswerInterface(REFIID iid, void** object, std::initializer_list<InterfaceEntry> entries);

// The reference count of an object; Base classes implement InternalQueryInterface.
template <class ThreadModel>
class CComObjectRootEx {
 public:
  ULONG InternalAddRef() { return ThreadModel::Increment(&m_refCount); }
  ULONG InternalRelease() { return ThreadModel::Decrement(&m_refCount); }
  HRESULT FinalConstruct() { return S_OK; }
  void FinalRelease() {}

 protected:
  LONG m_refCount = 0;
};

// A free-standing object of class Base; it keeps the module loaded while it lives.
template <class Base>
class CComObject : public Base {
 public:
  CComObject() { _pAtlModule->Lock(); }
  ~CComObject() override {
    this->FinalRelease();
    _pAtlModule->Unlock();
  }

  STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
  STDMETHOD_(ULONG, Release)() override {
    ULONG count = this->InternalRelease();
    if (count == 0) delete this;
    return count;
  }
  STDMETHOD(QueryInterface)(REFIID iid, void** object) override {
    return this->InternalQueryInterface(iid, object);
  }

  static HRESULT CreateInstance(REFIID iid, void** object) {
    auto* created = new (std::nothrow) CComObject<Base>();
    if (!created) return E_OUTOFMEMORY;
    // Held during FinalConstruct and the query, so that neither can destroy it.
    created->InternalAddRef();
    HRESULT result = created->FinalConstruct();
    if (SUCCEEDED(result)) result = created->InternalQueryInterface(iid, object);
    created->Release();
    return result;
  }
};

// Base as part of an aggregate: its IUnknown methods are the outer object's.
template <class Base>
class CComContainedObject : public Base {
 public:
  explicit CComContainedObject(IUnknown* outer) : m_outer(outer) {}
  STDMETHOD_(ULONG, AddRef)() override { return m_outer->AddRef(); }
  STDMETHOD_(ULONG, Release)() override { return m_outer->Release(); }
  STDMETHOD(QueryInterface)(REFIID iid, void** object) override {
    return m_outer->QueryInterface(iid, object);
  }

 private:
  IUnknown* m_outer;
};

// An aggregated object of class Base: this is the inner (non-delegating) IUnknown that the
// outer object holds; every other interface delegates to the outer one.
template <class Base>
class CComAggObject : public IUnknown {
 public:
  explicit CComAggObject(IUnknown* outer) : m_contained(outer) { _pAtlModule->Lock(); }
  virtual ~CComAggObject() {
    m_contained.FinalRelease();
    _pAtlModule->Unlock();
  }
  CComAggObject(CComAggObject const&) = delete;
  CComAggObject& operator=(CComAggObject const&) = delete;

  STDMETHOD_(ULONG, AddRef)() override { return InterlockedIncrement(&m_refCount); }
  STDMETHOD_(ULONG, Release)() override {
    ULONG count = InterlockedDecrement(&m_refCount);
    if (count == 0) delete this;
    return count;
  }
  STDMETHOD(QueryInterface)(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown)) {
      *object = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return m_contained.InternalQueryInterface(iid, object);
  }

  static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) {
    auto* created = new (std::nothrow) CComAggObject<Base>(outer);
    if (!created) return E_OUTOFMEMORY;
    created->AddRef();
    HRESULT result = created->m_contained.FinalConstruct();
    if (SUCCEEDED(result)) result = created->QueryInterface(iid, object);
    created->Release();
    return result;
  }

 private:
  LONG m_refCount = 0;
  CComContainedObject<Base> m_contained;
};

// The class factory of one class. The module keeps one reference for its whole life; while
// anyone else holds one too, the factory keeps the module loaded.
class CComClassFactory : public IClassFactory {
 public:
  using Creator = HRESULT (*)(IUnknown* outer, REFIID iid, void** object);
  explicit CComClassFactory(Creator creator) : m_creator(creator) {}
  virtual ~CComClassFactory() = default;
  CComClassFactory(CComClassFactory const&) = delete;
  CComClassFactory& operator=(CComClassFactory const&) = delete;

  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  STDMETHOD(QueryInterface)(REFIID iid, void** object) override;
  STDMETHOD(CreateInstance)(IUnknown* outer, REFIID iid, void** object) override;
  STDMETHOD(LockServer)(BOOL lock) override;

 private:
  LONG m_refCount = 0;
  Creator m_creator;
};

// What a creatable class has: its CLSID and the creation of plain or aggregated objects.
template <class T, CLSID const* pclsid>
class CComCoClass {
 public:
  static CLSID const& GetObjectCLSID() { return *pclsid; }
  static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    return outer ? CComAggObject<T>::CreateInstance(outer, iid, object)
                 : CComObject<T>::CreateInstance(iid, object);
  }
};

// The object map entry of class T, which has UpdateRegistry and Categories.
template <class T>
ObjectMapEntry ObjectEntry() {
  return {&T::GetObjectCLSID(), &T::CreateInstance, &T::UpdateRegistry, T::Categories(), nullptr};
}

}  // namespace atl
