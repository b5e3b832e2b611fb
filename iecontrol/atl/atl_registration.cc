#include "iecontrol/atl/atl_registration.h"

#include <comcat.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "iecontrol/atl/atl_base.h"
#include "iecontrol/atl/atl_reg_key.h"
#include "iecontrol/atl/atl_strings.h"

// oleaut32 exports these (Windows Vista and later), but mingw-w64's oleauto.h does not declare
// them.
extern "C" HRESULT WINAPI RegisterTypeLibForUser(ITypeLib* library, OLECHAR* path,
                                                 OLECHAR* helpDirectory);
extern "C" HRESULT WINAPI UnRegisterTypeLibForUser(REFGUID libid, WORD major, WORD minor, LCID lcid,
                                                   SYSKIND syskind);

namespace atl {
namespace {

bool g_perUser = false;

bool KeyExists(HKEY root, std::wstring const& path) {
  RegKey key;
  return RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.Out()) == ERROR_SUCCESS;
}

bool KeyIsEmpty(HKEY root, std::wstring const& path) {
  RegKey key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.Out()) != ERROR_SUCCESS) return false;
  DWORD subkeys = 0;
  DWORD values = 0;
  return RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                          nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
         subkeys == 0 && values == 0;
}

void CreateKey(HKEY root, std::wstring const& path) {
  RegKey key;
  RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.Out(), nullptr);
}

HRESULT LoadModuleTypeLib(HINSTANCE module, std::wstring& path, CComPtr<ITypeLib>& library) {
  path = ModuleFileName(module);
  if (path.empty()) return HRESULT_FROM_WIN32(GetLastError());
  return LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library);
}

// Wine's category manager writes and removes machine-wide keys even while HKEY_CLASSES_ROOT is
// the user's, which Windows' does not. In per-user mode the machine's keys of the class are put
// back as they were before the call (they are empty keys, so existence is all there is).
class MachineCategoryKeys {
 public:
  MachineCategoryKeys(CLSID const& clsid, std::vector<CATID> const& categories) {
    if (!g_perUser) return;
    std::wstring classKey = L"Software\\Classes\\CLSID\\" + GuidText(clsid);
    std::wstring implemented = classKey + L"\\Implemented Categories";
    m_keys.push_back({classKey, false});
    m_keys.push_back({implemented, false});
    for (CATID const& category : categories)
      m_keys.push_back({implemented + L"\\" + GuidText(category), false});
    for (Key& key : m_keys) key.existed = KeyExists(HKEY_LOCAL_MACHINE, key.path);
  }
  ~MachineCategoryKeys() {
    // Parents first when putting back, children first when taking away.
    for (Key const& key : m_keys) {
      if (key.existed && !KeyExists(HKEY_LOCAL_MACHINE, key.path))
        CreateKey(HKEY_LOCAL_MACHINE, key.path);
    }
    for (auto key = m_keys.rbegin(); key != m_keys.rend(); ++key) {
      if (!key->existed && KeyIsEmpty(HKEY_LOCAL_MACHINE, key->path))
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, key->path.c_str());
    }
  }
  MachineCategoryKeys(MachineCategoryKeys const&) = delete;
  MachineCategoryKeys& operator=(MachineCategoryKeys const&) = delete;

 private:
  struct Key {
    std::wstring path;
    bool existed;
  };
  std::vector<Key> m_keys;
};

}  // namespace

void AtlSetPerUserRegistration(bool perUser) { g_perUser = perUser; }
bool AtlGetPerUserRegistration() { return g_perUser; }

ClassesRootRedirect::ClassesRootRedirect() {
  if (!g_perUser) return;
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0,
                                   KEY_ALL_ACCESS, nullptr, &m_userClasses, nullptr);
  if (status == ERROR_SUCCESS) status = RegOverridePredefKey(HKEY_CLASSES_ROOT, m_userClasses);
  m_result = HRESULT_FROM_WIN32(status);
}

ClassesRootRedirect::~ClassesRootRedirect() {
  if (!m_userClasses) return;
  RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
  RegCloseKey(m_userClasses);
}

HRESULT AtlRegisterTypeLib(HINSTANCE module) {
  std::wstring path;
  CComPtr<ITypeLib> library;
  HRESULT result = LoadModuleTypeLib(module, path, library);
  if (FAILED(result)) return result;
  return g_perUser ? RegisterTypeLibForUser(library.get(), &path[0], nullptr)
                   : RegisterTypeLib(library.get(), &path[0], nullptr);
}

HRESULT AtlUnRegisterTypeLib(HINSTANCE module) {
  std::wstring path;
  CComPtr<ITypeLib> library;
  HRESULT result = LoadModuleTypeLib(module, path, library);
  if (FAILED(result)) return result;
  TLIBATTR* attributes = nullptr;
  result = library->GetLibAttr(&attributes);
  if (FAILED(result)) return result;
  TLIBATTR const copy = *attributes;
  library->ReleaseTLibAttr(attributes);
  return g_perUser ? UnRegisterTypeLibForUser(copy.guid, copy.wMajorVerNum, copy.wMinorVerNum,
                                              copy.lcid, copy.syskind)
                   : UnRegisterTypeLib(copy.guid, copy.wMajorVerNum, copy.wMinorVerNum, copy.lcid,
                                       copy.syskind);
}

HRESULT AtlRegisterClassCategories(CLSID const& clsid, CATID const* const* categories,
                                   bool registering) {
  std::vector<CATID> ids;
  for (CATID const* const* category = categories; category && *category; ++category)
    ids.push_back(**category);
  if (ids.empty()) return S_OK;
  CComPtr<ICatRegister> manager;
  HRESULT result = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_ICatRegister, manager.out());
  if (FAILED(result)) return result;
  {
    MachineCategoryKeys machineKeys(clsid, ids);
    auto count = static_cast<ULONG>(ids.size());
    result = registering ? manager->RegisterClassImplCategories(clsid, count, ids.data())
                         : manager->UnRegisterClassImplCategories(clsid, count, ids.data());
  }
  // Wine's manager fails to unregister a class whose key it looks for among the machine's classes
  // and does not find (always so in per-user mode); the keys are removed below all the same, and
  // what counts is whether any is left.
  HRESULT managerResult = result;
  if (FAILED(result) && registering) return result;
  // The keys as Windows leaves them, under HKEY_CLASSES_ROOT as the mode has it: Wine's manager
  // writes to the machine's classes only, and leaves an empty Implemented Categories key behind,
  // which would keep the class's key from being removed.
  std::wstring implemented = L"CLSID\\" + GuidText(clsid) + L"\\Implemented Categories";
  for (CATID const& category : ids) {
    std::wstring key = implemented + L"\\" + GuidText(category);
    if (registering) {
      RegKey created;
      LSTATUS status = RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE,
                                       nullptr, created.Out(), nullptr);
      if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    } else {
      RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
    }
  }
  if (registering) return S_OK;
  if (KeyIsEmpty(HKEY_CLASSES_ROOT, implemented))
    RegDeleteKeyW(HKEY_CLASSES_ROOT, implemented.c_str());
  for (CATID const& category : ids) {
    if (KeyExists(HKEY_CLASSES_ROOT, implemented + L"\\" + GuidText(category)))
      return FAILED(managerResult) ? managerResult : E_FAIL;
  }
  return S_OK;
}

}  // namespace atl
