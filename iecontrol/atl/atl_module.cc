#include "iecontrol/atl/atl_module.h"

#include "iecontrol/atl/atl_registrar.h"
#include "iecontrol/atl/atl_registration.h"
#include "iecontrol/atl/atl_strings.h"

namespace atl {

CAtlModule* _pAtlModule = nullptr;

namespace {

// Registration runs in the system's locale, whatever the calling thread has chosen, so that
// text conversions and comparisons do not depend on the caller.
class SystemThreadLocale {
 public:
  SystemThreadLocale() : m_saved(GetThreadLocale()) { SetThreadLocale(LOCALE_SYSTEM_DEFAULT); }
  ~SystemThreadLocale() { SetThreadLocale(m_saved); }
  SystemThreadLocale(SystemThreadLocale const&) = delete;
  SystemThreadLocale& operator=(SystemThreadLocale const&) = delete;

 private:
  LCID m_saved;
};

// Inside a script's quotes a ' is written twice.
std::wstring QuotedForScript(std::wstring const& text) {
  std::wstring quoted;
  for (wchar_t unit : text) {
    quoted += unit;
    if (unit == L'\'') quoted += L'\'';
  }
  return quoted;
}

}  // namespace

// The first matching entry wins, and its reference is added before the pointer is handed out. On a
// miss the caller's pointer is null.
HRESULT AnswerInterface(REFIID iid, void** object, std::initializer_list<InterfaceEntry> entries) {
  if (!object) return E_POINTER;
  *object = nullptr;
  for (InterfaceEntry const& entry : entries) {
    if (IsEqualIID(iid, *entry.iid)) {
      entry.pointer->AddRef();
      *object = entry.pointer;
      return S_OK;
    }
  }
  return E_NOINTERFACE;
}

CAtlModule::CAtlModule(ObjectMapEntry* objectMap, std::size_t objectCount, GUID const& libid,
                       GUID const& appid)
    : m_objectMap(objectMap), m_objectCount(objectCount), m_libid(libid), m_appid(appid) {
  // A constructor cannot return a failure, so the result is kept for ModuleMain, which refuses to
  // load on it.
  m_initResult = m_section.Init();
  _pAtlModule = this;
}

CAtlModule::~CAtlModule() {
  // Newest first, so a function can still rely on what was set up before it was added.
  for (auto function = m_termFunctions.rbegin(); function != m_termFunctions.rend(); ++function)
    (*function)();
  for (std::size_t index = 0; index < m_objectCount; ++index) {
    IUnknown* factory = m_objectMap[index].factory;
    // The entry is emptied before the release, so the map never points at a deleted factory.
    m_objectMap[index].factory = nullptr;
    if (factory) factory->Release();
  }
  // Cleared last, because the functions and releases above may still reach the module through it.
  if (_pAtlModule == this) _pAtlModule = nullptr;
}

void CAtlModule::AddTermFunc(void (*function)()) {
  // A critical section can be entered again by the thread that holds it, so a caller already
  // holding the module's lock may add a function.
  CComCritSecLock lock(m_section);
  m_termFunctions.push_back(function);
}

BOOL CAtlModule::ModuleMain(HINSTANCE instance, DWORD reason) {
  if (reason == DLL_PROCESS_ATTACH) {
    // Without its critical section the module could not guard its class factories.
    if (FAILED(m_initResult)) return FALSE;
    m_instance = instance;
  }
  return TRUE;
}

void CAtlModule::AddCommonRGSReplacements(Replacements&) {}

HRESULT CAtlModule::UpdateRegistryFromResource(UINT id, WORD language, bool registering,
                                               Replacements const& extra) {
  std::wstring path = ModuleFileName(m_instance);
  if (path.empty()) return HRESULT_FROM_WIN32(GetLastError());
  // The path C:\It's\a.dll becomes C:\It''s\a.dll under MODULE, for use inside a script's quotes,
  // and stays as it is under MODULE_RAW.
  Replacements replacements{{L"MODULE", QuotedForScript(path)}, {L"MODULE_RAW", path}};
  AddCommonRGSReplacements(replacements);
  replacements.insert(replacements.end(), extra.begin(), extra.end());
  return CRegistrar(std::move(replacements)).RunResource(m_instance, id, language, registering);
}

HRESULT CAtlModule::GetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  for (std::size_t index = 0; index < m_objectCount; ++index) {
    ObjectMapEntry& entry = m_objectMap[index];
    if (!IsEqualCLSID(clsid, *entry.clsid)) continue;
    {
      // The check and the creation share the lock, so two threads asking for the same class at
      // once get one factory.
      CComCritSecLock lock(m_section);
      if (!entry.factory) {
        auto* factory = new (std::nothrow) CComClassFactory(entry.createInstance);
        if (!factory) return E_OUTOFMEMORY;
        factory->AddRef();
        entry.factory = factory;
      }
    }
    // The module's reference keeps the factory alive outside the lock. A successful query raises
    // the count from 1 to 2, which locks the module.
    return entry.factory->QueryInterface(iid, object);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CAtlModule::RegisterServer() {
  SystemThreadLocale locale;
  HRESULT result = UpdateRegistryAppId(true);
  // A failure skips all remaining steps, the type library included; the steps already done are not
  // undone here.
  for (std::size_t index = 0; SUCCEEDED(result) && index < m_objectCount; ++index) {
    ObjectMapEntry const& entry = m_objectMap[index];
    result = entry.updateRegistry(true);
    if (SUCCEEDED(result))
      result = AtlRegisterClassCategories(*entry.clsid, entry.categories, true);
  }
  if (SUCCEEDED(result)) result = AtlRegisterTypeLib(m_instance);
  return result;
}

HRESULT CAtlModule::UnregisterServer() {
  SystemThreadLocale locale;
  HRESULT result = S_OK;
  for (std::size_t index = 0; SUCCEEDED(result) && index < m_objectCount; ++index) {
    ObjectMapEntry const& entry = m_objectMap[index];
    // Categories were written after the class's own entries, so they are removed before them;
    // likewise the AppID, written first, goes last.
    result = AtlRegisterClassCategories(*entry.clsid, entry.categories, false);
    if (SUCCEEDED(result)) result = entry.updateRegistry(false);
  }
  if (SUCCEEDED(result)) result = AtlUnRegisterTypeLib(m_instance);
  if (SUCCEEDED(result)) result = UpdateRegistryAppId(false);
  return result;
}

ULONG CComClassFactory::AddRef() {
  LONG count = InterlockedIncrement(&m_refCount);
  // The module's own reference does not keep the DLL loaded; anyone else's does.
  if (count == 2) _pAtlModule->Lock();
  return static_cast<ULONG>(count);
}

ULONG CComClassFactory::Release() {
  // The decisions use the value returned by the decrement, not m_refCount, which another thread
  // may change meanwhile and which no longer exists after the delete.
  LONG count = InterlockedDecrement(&m_refCount);
  // Falling from 2 to 1 means the last outside reference is gone, the counterpart of the lock in
  // AddRef.
  if (count == 1) _pAtlModule->Unlock();
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

HRESULT CComClassFactory::QueryInterface(REFIID iid, void** object) {
  return AnswerInterface(iid, object, {{&IID_IClassFactory, this}, {&IID_IUnknown, this}});
}

HRESULT CComClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // An aggregate's outer object must get the inner IUnknown, or it could not control the
  // object's lifetime.
  if (outer && !IsEqualIID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  return m_creator(outer, iid, object);
}

// Lets a client hold the module locked without keeping a reference to the factory; each TRUE needs
// a matching FALSE.
HRESULT CComClassFactory::LockServer(BOOL lock) {
  if (lock)
    _pAtlModule->Lock();
  else
    _pAtlModule->Unlock();
  return S_OK;
}

}  // namespace atl
