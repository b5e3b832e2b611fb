// The control from a C++ client: what a page's script cannot reach. Every test registers the DLL
// per machine first (the tests share one Wine session and never run side by side).
#include <gtest/gtest.h>
#include <objsafe.h>
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/windows/control/ie_interfaces.h"

namespace {

using namespace vantrel::ietest;

constexpr GUID kIidObjectSafety = {
    0xCB5BDC81, 0x93C1, 0x11CF, {0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64}};
constexpr GUID kUnknownClass = {
    0x0D1E7A5C, 0x0000, 0x4000, {0x80, 0x00, 0x5E, 0x97, 0x1E, 0x00, 0x00, 0x09}};
constexpr wchar_t kLibid[] = L"{38C4077B-C73A-4867-A4E8-9A0F991F8DE4}";

// Owns one COM reference and gives it up when destroyed, reset or refilled through out(). Copying
// is deleted because two owners would release the same reference twice. The explicit constructor
// takes over the caller's reference and adds none of its own.
template <typename T>
class Ptr {
 public:
  Ptr() = default;
  explicit Ptr(T* p) : p_(p) {}
  ~Ptr() { reset(); }
  Ptr(const Ptr&) = delete;
  Ptr& operator=(const Ptr&) = delete;
  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Releases what is held before exposing the raw slot, so a call that overwrites the slot cannot
  // leak the earlier reference. Calling it just to look at the pointer therefore empties the Ptr;
  // get() is for that.
  T** out() {
    reset();
    return &p_;
  }
  void** voidOut() { return reinterpret_cast<void**>(out()); }

 private:
  T* p_ = nullptr;
};

// The variable as Windows sees it, for the DLL's path and the log folder.
std::wstring windowsPath(const char* linuxPath) {
  // Wine maps Z: to the Linux root by default, so /build/ie.dll becomes Z:\build\ie.dll. Each byte
  // is widened by itself, which fits ASCII paths.
  std::wstring path = L"Z:";
  for (const char* c = linuxPath; *c; ++c) path += *c == '/' ? L'\\' : wchar_t(*c);
  return path;
}

std::wstring environment(const wchar_t* name) {
  wchar_t value[MAX_PATH * 2] = {};
  DWORD size = GetEnvironmentVariableW(name, value, MAX_PATH * 2);
  // On success the size excludes the terminator; when the buffer is too small it is the size
  // needed, terminator included. A result of 520 or more thus means nothing usable was copied, and
  // it gives the same empty string as an unset variable.
  return size > 0 && size < MAX_PATH * 2 ? std::wstring(value, size) : std::wstring();
}

std::string narrow(BSTR text) {
  std::string out;
  // The BSTR's own length bounds the loop rather than a terminator, and a null BSTR gives an empty
  // string.
  for (UINT i = 0; text && i < SysStringLen(text); ++i) {
    out += text[i] < 0x80 ? char(text[i]) : '?';
  }
  return out;
}

// The DLL, loaded once per test program, and its exports.
struct Dll {
  HMODULE module = nullptr;
  HRESULT(STDAPICALLTYPE* canUnloadNow)() = nullptr;
  HRESULT(STDAPICALLTYPE* getClassObject)(REFCLSID, REFIID, void**) = nullptr;
  HRESULT(STDAPICALLTYPE* install)(BOOL, LPCWSTR) = nullptr;
  HRESULT(STDAPICALLTYPE* registerServer)() = nullptr;
  HRESULT(STDAPICALLTYPE* unregisterServer)() = nullptr;

  // The static local loads the DLL on the first call and keeps it for the process. Nothing here
  // frees the module, so the export pointers stay usable across tests, and so does whatever state
  // the DLL keeps between them.
  static Dll& get() {
    static Dll dll = load();
    return dll;
  }

 private:
  template <typename F>
  static void find(HMODULE module, const char* name, F& function) {
    // A missing export leaves the pointer null, which SetUp reports. The step through void* lets
    // FARPROC be cast to an unrelated function type without a compiler complaint.
    function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }
  static Dll load() {
    Dll dll;
    const char* path = std::getenv("VANTREL_IE_DLL");
    // Failures are not reported from here: the half-filled struct is returned with module null,
    // and SetUp turns that into a test failure.
    if (!path) return dll;
    dll.module = LoadLibraryW(windowsPath(path).c_str());
    if (!dll.module) return dll;
    find(dll.module, "DllCanUnloadNow", dll.canUnloadNow);
    find(dll.module, "DllGetClassObject", dll.getClassObject);
    find(dll.module, "DllInstall", dll.install);
    find(dll.module, "DllRegisterServer", dll.registerServer);
    find(dll.module, "DllUnregisterServer", dll.unregisterServer);
    return dll;
  }
};

class Control : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dll().module) << "VANTREL_IE_DLL names no loadable DLL";
    ASSERT_TRUE(dll().canUnloadNow && dll().getClassObject && dll().install &&
                dll().registerServer && dll().unregisterServer)
        << "an export is missing";
    // S_FALSE would mean that this thread already had COM initialised, so demanding S_OK also
    // catches an earlier test that left its CoInitializeEx unbalanced.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    // CoCreateInstance finds the classes through the registry, so this has to come before any
    // create(). It also restores the keys that FailedInstallLeavesNothingBehind removes.
    ASSERT_EQ(dll().registerServer(), S_OK);
  }
  // Runs after the test body's locals are gone, so each Ptr declared in a test has released its
  // object while COM is still up.
  void TearDown() override { CoUninitialize(); }

  static Dll& dll() { return Dll::get(); }

  template <typename T>
  static HRESULT create(REFCLSID clsid, REFIID iid, Ptr<T>& object) {
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object.voidOut());
  }
};

// The adapters of one getAdapters call, checked for the array's shape on the way.
std::vector<Ptr<IStlAdapterInfoIE>*> adaptersOf(IStlVantrelManagerIE* manager) {
  // Ptr can be neither copied nor moved, so the vector holds heap-allocated ones. The caller owns
  // them and must hand the vector to release().
  std::vector<Ptr<IStlAdapterInfoIE>*> adapters;
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(manager->getAdapters(&result), S_OK);
  EXPECT_EQ(V_VT(&result), VT_ARRAY | VT_VARIANT);
  if (V_VT(&result) != (VT_ARRAY | VT_VARIANT)) return adapters;
  SAFEARRAY* array = V_ARRAY(&result);
  EXPECT_EQ(SafeArrayGetDim(array), 1u);
  // The starting bounds describe an empty range, so the loop does not run if both bound calls
  // fail. A real empty array gives 0 and -1, with the same effect.
  LONG lower = -1, upper = -2;
  EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
  EXPECT_EQ(lower, 0);
  for (LONG i = lower; i <= upper; ++i) {
    VARIANT item;
    VariantInit(&item);
    // SafeArrayGetElement copies the element, which adds a reference to the object in it.
    // VariantClear below gives that one back, while the reference gained by QueryInterface stays
    // with the Ptr.
    EXPECT_EQ(SafeArrayGetElement(array, &i, &item), S_OK);
    EXPECT_EQ(V_VT(&item), VT_DISPATCH) << "element " << i;
    auto* adapter = new Ptr<IStlAdapterInfoIE>;
    if (V_VT(&item) == VT_DISPATCH && V_DISPATCH(&item)) {
      EXPECT_EQ(V_DISPATCH(&item)->QueryInterface(kIidAdapter, adapter->voidOut()), S_OK);
    }
    adapters.push_back(adapter);
    VariantClear(&item);
  }
  // Destroys the array and the references in it. From here on the adapters live only through the
  // Ptrs, which is what the unload test for listed adapters depends on.
  VariantClear(&result);
  return adapters;
}

void release(std::vector<Ptr<IStlAdapterInfoIE>*>& adapters) {
  for (auto* adapter : adapters) delete adapter;
  adapters.clear();
}

// name|mac|ip of one adapter, each getter required to succeed with a string.
std::string describe(IStlAdapterInfoIE* adapter) {
  std::string text;
  using Getter = HRESULT (STDMETHODCALLTYPE IStlAdapterInfoIE::*)(BSTR*);
  for (Getter getter : {&IStlAdapterInfoIE::getName, &IStlAdapterInfoIE::getMACAddress,
                        &IStlAdapterInfoIE::getIPAddress}) {
    // Starting at null keeps the lines below valid if a getter fails without writing: narrow()
    // turns null into an empty string and SysFreeString ignores it.
    BSTR value = nullptr;
    EXPECT_EQ((adapter->*getter)(&value), S_OK);
    text += (text.empty() ? "" : "|") + narrow(value);
    SysFreeString(value);
  }
  return text;
}

// Reduces the list to plain text and releases the adapters before returning, so results can be
// compared later without keeping objects of the control alive.
std::vector<std::string> describeAll(IStlVantrelManagerIE* manager) {
  auto adapters = adaptersOf(manager);
  std::vector<std::string> texts;
  for (auto* adapter : adapters) texts.push_back(*adapter ? describe(adapter->get()) : "<none>");
  release(adapters);
  return texts;
}

// ---- getAdapters

TEST_F(Control, GetAdaptersIntoNullIsAccepted) {
  Ptr<IStlVantrelManagerIE> manager;
  ASSERT_EQ(create(kClsidManager, kIidManager, manager), S_OK);
  // Null is expected to succeed here, unlike in GetInterfaceSafetyOptions and DllGetClassObject,
  // where the tests demand E_POINTER.
  EXPECT_EQ(manager->getAdapters(nullptr), S_OK);
}

TEST_F(Control, GetAdaptersListsTheSameAdaptersEachTime) {
  Ptr<IStlVantrelManagerIE> manager;
  ASSERT_EQ(create(kClsidManager, kIidManager, manager), S_OK);
  auto first = describeAll(manager.get());
  // Vectors compare element by element, so the order of the adapters has to repeat as well as
  // their texts.
  EXPECT_EQ(describeAll(manager.get()), first);
}

// getAdapters by its name and id, as a script calls it.
void expectGetAdaptersByDispatch(IDispatch* manager) {
  LPOLESTR name = const_cast<LPOLESTR>(L"getAdapters");
  DISPID id = 0;
  ASSERT_EQ(manager->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), S_OK);
  EXPECT_EQ(id, static_cast<DISPID>(0x60020000));
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(manager->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &result,
                            nullptr, nullptr),
            S_OK);
  EXPECT_EQ(V_VT(&result), VT_ARRAY | VT_VARIANT);
  VariantClear(&result);
}

TEST_F(Control, GetAdaptersIsReachableByDispatch) {
  Ptr<IDispatch> manager;
  ASSERT_EQ(create(kClsidManager, IID_IDispatch, manager), S_OK);
  expectGetAdaptersByDispatch(manager.get());
}

// Without any Ethernet or 802.11 adapter; run by the namespace driver once it has taken every
// interface away, and skipped anywhere else.
TEST(NoAdapters, AnEmptyArrayOfVariants) {
  if (!std::getenv("VANTREL_IE_NO_ADAPTERS")) GTEST_SKIP() << "needs a machine without adapters";
  // This test does not use the Control fixture, so it initialises COM itself and registers
  // nothing: the class must already be registered when it runs.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  {
    // The inner block ends the manager's life before CoUninitialize; at function scope the Ptr
    // would release it only afterwards.
    Ptr<IStlVantrelManagerIE> manager;
    ASSERT_EQ(CoCreateInstance(kClsidManager, nullptr, CLSCTX_INPROC_SERVER, kIidManager,
                               manager.voidOut()),
              S_OK);
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(manager->getAdapters(&result), S_OK);
    ASSERT_EQ(V_VT(&result), VT_ARRAY | VT_VARIANT);
    ASSERT_NE(V_ARRAY(&result), nullptr);
    EXPECT_EQ(SafeArrayGetDim(V_ARRAY(&result)), 1u);
    // The starting values differ from the expected 0 and -1, so a call that succeeds without
    // writing is noticed. The element count is upper - lower + 1, here -1 - 0 + 1 = 0.
    LONG lower = -1, upper = 0;
    EXPECT_EQ(SafeArrayGetLBound(V_ARRAY(&result), 1, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(V_ARRAY(&result), 1, &upper), S_OK);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, -1);
    VariantClear(&result);
  }
  CoUninitialize();
}

// ---- IObjectSafety

struct SafetyCase {
  const char* what;
  const GUID* clsid;
  const GUID* iid;      // the class's own interface
  const GUID* lacking;  // an interface the class does not have
};

// The two classes serve as each other's counterexample: the interface one has is the one the other
// lacks. The aggregation test walks this table too, using the class and its own interface.
const SafetyCase kSafetyCases[] = {
    {"adapter", &kClsidAdapter, &kIidAdapter, &kIidManager},
    {"manager", &kClsidManager, &kIidManager, &kIidAdapter},
};

TEST_F(Control, ObjectSafetyOptions) {
  for (const auto& c : kSafetyCases) {
    SCOPED_TRACE(c.what);
    Ptr<IObjectSafety> safety;
    ASSERT_EQ(create(*c.clsid, kIidObjectSafety, safety), S_OK);
    ASSERT_TRUE(safety);
    // 99 is none of the expected answers, so the checks below pass only if the call wrote both
    // values.
    DWORD supported = 99, enabled = 99;
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(*c.iid, &supported, &enabled), S_OK);
    EXPECT_EQ(supported, 3u);
    EXPECT_EQ(enabled, 0u);

    // The first 3 is the mask of options to change and the second their new values, so both
    // supported bits are switched on. The 4 used further down lies outside that mask.
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(*c.iid, 3, 3), S_OK);
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(*c.iid, &supported, &enabled), S_OK);
    EXPECT_EQ(enabled, 3u);

    // An option the control does not support is refused and changes nothing.
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(*c.iid, 4, 4), E_FAIL);
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(*c.iid, &supported, &enabled), S_OK);
    EXPECT_EQ(supported, 3u);
    EXPECT_EQ(enabled, 3u);

    EXPECT_EQ(safety->SetInterfaceSafetyOptions(*c.lacking, 3, 3), E_NOINTERFACE);
    // Reset to 99 because the failing call must itself write zeros; otherwise the 3s from the
    // earlier query would still be standing here.
    supported = enabled = 99;
    EXPECT_TRUE(FAILED(safety->GetInterfaceSafetyOptions(*c.lacking, &supported, &enabled)));
    EXPECT_EQ(supported, 0u);
    EXPECT_EQ(enabled, 0u);

    EXPECT_EQ(safety->GetInterfaceSafetyOptions(*c.iid, nullptr, &enabled), E_POINTER);
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(*c.iid, &supported, nullptr), E_POINTER);
  }
}

// ---- DllCanUnloadNow

TEST_F(Control, CanUnloadOnlyOnceTheLastAdapterIsGone) {
  // Holds only if the tests run earlier in this process released their objects, since the DLL
  // stays loaded between them.
  EXPECT_EQ(dll().canUnloadNow(), S_OK);
  Ptr<IStlAdapterInfoIE> one, two;
  ASSERT_EQ(create(kClsidAdapter, kIidAdapter, one), S_OK);
  ASSERT_EQ(create(kClsidAdapter, kIidAdapter, two), S_OK);
  EXPECT_EQ(dll().canUnloadNow(), S_FALSE);
  // With two objects alive, releasing one tells a real count from a mere flag: the answer must
  // stay S_FALSE until the second has gone too.
  one.reset();
  EXPECT_EQ(dll().canUnloadNow(), S_FALSE);
  two.reset();
  EXPECT_EQ(dll().canUnloadNow(), S_OK);
}

TEST_F(Control, CanUnloadOnlyOnceTheListedAdaptersAreGone) {
  Ptr<IStlVantrelManagerIE> manager;
  ASSERT_EQ(create(kClsidManager, kIidManager, manager), S_OK);
  auto adapters = adaptersOf(manager.get());
  if (adapters.empty()) GTEST_SKIP() << "this machine lists no adapters";
  // The manager goes first, so the S_FALSE that follows can only be due to the listed adapters.
  manager.reset();
  EXPECT_EQ(dll().canUnloadNow(), S_FALSE);
  release(adapters);
  EXPECT_EQ(dll().canUnloadNow(), S_OK);
}

// ---- DllGetClassObject

// The control's log, %TMP%\\crypto.txt. Once the control has opened it, it keeps it open (and
// so undeletable) for the rest of the process: the states without a regular file come first.
class CryptoLog {
 public:
  CryptoLog() {
    std::wstring folder = environment(L"TMP");
    EXPECT_FALSE(folder.empty()) << "TMP is not set";
    CreateDirectoryW(folder.c_str(), nullptr);
    path_ = folder + L"\\crypto.txt";
    // The path may hold a file or an empty folder from an earlier run. Each call removes one kind
    // and fails on the other, so the results are ignored.
    DeleteFileW(path_.c_str());
    RemoveDirectoryW(path_.c_str());
  }

  void makeDirectory() { EXPECT_TRUE(CreateDirectoryW(path_.c_str(), nullptr)); }
  void removeDirectory() { EXPECT_TRUE(RemoveDirectoryW(path_.c_str())); }
  // Shares writing with the control's own handle, should it have one already.
  void write() {
    // CREATE_ALWAYS cuts an existing file to nothing, so the log holds just this one entry after
    // each write, whatever was there before.
    HANDLE file = CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    // The text has 16 characters plus CR and LF, which gives the 18 bytes that the log test
    // expects when a request leaves the log alone.
    WriteFile(file, "an earlier entry\r\n", 18, &written, nullptr);
    CloseHandle(file);
  }

  // "missing", "directory" or the file's size.
  std::string state() const {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path_.c_str(), GetFileExInfoStandard, &data)) return "missing";
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return "directory";
    return std::to_string(data.nFileSizeLow) + " bytes";
  }

 private:
  std::wstring path_;
};

struct ClassObjectCase {
  const char* what;
  const GUID* clsid;
  HRESULT result;
  // Whether the request cuts an existing log to zero bytes. It does not follow from the result:
  // the unknown class is refused and still empties the log, while the proxy/stub class is served
  // and leaves it as it was.
  bool emptiesLog;
};

const ClassObjectCase kClassObjectCases[] = {
    {"adapter class", &kClsidAdapter, S_OK, true},
    {"manager class", &kClsidManager, S_OK, true},
    {"unknown class", &kUnknownClass, CLASS_E_CLASSNOTAVAILABLE, true},
    {"proxy/stub class", &kIidDate, S_OK, false},
};

void requestClassObject(const ClassObjectCase& c) {
  Ptr<IUnknown> factory;
  EXPECT_EQ(Dll::get().getClassObject(*c.clsid, IID_IUnknown, factory.voidOut()), c.result);
  // The pointer must be set exactly when the call succeeds, so a refusal that leaves something in
  // it fails too. A factory that was obtained is released on return.
  EXPECT_EQ(bool(factory), c.result == S_OK);
}

TEST_F(Control, ClassObjectRequestsAndTheCryptoLog) {
  // The three phases depend on their order: no log, then a folder in its place, then a real file.
  // Once the control holds the file open, the first two states can no longer be set up in this
  // process.
  CryptoLog log;
  for (const auto& c : kClassObjectCases) {
    SCOPED_TRACE(std::string(c.what) + ", no log");
    requestClassObject(c);
    EXPECT_EQ(log.state(), "missing") << "the log is emptied, never made";
  }
  log.makeDirectory();
  for (const auto& c : kClassObjectCases) {
    SCOPED_TRACE(std::string(c.what) + ", a folder in the log's place");
    requestClassObject(c);
    EXPECT_EQ(log.state(), "directory");
  }
  log.removeDirectory();
  // Every request empties the log again, not only the first.
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : kClassObjectCases) {
      SCOPED_TRACE(std::string(c.what) + ", a log with an entry, round " + std::to_string(round));
      // Written anew before each request; otherwise the log would already be empty after the first
      // case and the later ones would prove nothing.
      log.write();
      requestClassObject(c);
      EXPECT_EQ(log.state(), c.emptiesLog ? "0 bytes" : "18 bytes");
    }
  }
}

TEST_F(Control, ClassObjectIntoNullIsRefused) {
  for (const auto& c : kClassObjectCases) {
    SCOPED_TRACE(c.what);
    // The unknown class is among the cases, so the null pointer must be reported ahead of
    // CLASS_E_CLASSNOTAVAILABLE.
    EXPECT_EQ(dll().getClassObject(*c.clsid, IID_IUnknown, nullptr), E_POINTER);
  }
}

// ---- aggregation

// A controlling object that counts the calls its inner object delegates to it.
class Outer : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    ++queries;
    // IUnknown is answered with the outer object itself, as COM's identity rule asks of an
    // aggregate. Other interfaces come from the inner object, and without one the request is
    // refused.
    if (iid == IID_IUnknown) {
      *out = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    if (inner) return inner->QueryInterface(iid, out);
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
  // Only counts: the object lives on the test's stack, so reaching zero must not delete it.
  STDMETHODIMP_(ULONG) Release() override { return --references; }

  // Set by the tests through CoCreateInstance and released by them; Outer itself does not release
  // it.
  IUnknown* inner = nullptr;
  // Starts at 1 for the test's own hold, so anything above that is a reference taken through the
  // inner object or its interfaces.
  ULONG references = 1;
  int queries = 0;
};

TEST_F(Control, AggregatedUnderAnOuterObject) {
  for (const auto& c : kSafetyCases) {
    SCOPED_TRACE(c.what);
    Outer outer;
    // COM allows aggregation only when IID_IUnknown is asked for. What comes back is the inner
    // object's private IUnknown, which keeps its own count and does not delegate to the outer one.
    ASSERT_EQ(CoCreateInstance(*c.clsid, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&outer.inner)),
              S_OK);
    ASSERT_NE(outer.inner, nullptr);
    // If the inner object counted a reference on its outer one while the outer owns it, neither
    // could ever reach zero.
    EXPECT_EQ(outer.references, 1u) << "the inner object must not hold its outer one";

    IUnknown* own = nullptr;
    ASSERT_EQ(outer.inner->QueryInterface(*c.iid, reinterpret_cast<void**>(&own)), S_OK);
    EXPECT_EQ(outer.references, 2u) << "references to the inner's interfaces are the outer's";

    IUnknown* identity = nullptr;
    int queriesBefore = outer.queries;
    // The outer count goes from 1 to 2 with own and to 3 with identity; the two releases below
    // bring it back to 1.
    ASSERT_EQ(own->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
    EXPECT_GT(outer.queries, queriesBefore) << "the interface's QueryInterface must delegate";
    identity->Release();
    own->Release();
    EXPECT_EQ(outer.references, 1u);

    // The creation reference is the only one on the private count, because own and identity were
    // counted by the outer object. Releasing it therefore has to destroy the inner object.
    EXPECT_EQ(outer.inner->Release(), 0u);
    outer.inner = nullptr;
  }
  EXPECT_EQ(dll().canUnloadNow(), S_OK);
}

TEST_F(Control, AggregatedManagerListsAdapters) {
  Outer outer;
  ASSERT_EQ(CoCreateInstance(kClsidManager, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&outer.inner)),
            S_OK);
  IStlVantrelManagerIE* manager = nullptr;
  ASSERT_EQ(outer.inner->QueryInterface(kIidManager, reinterpret_cast<void**>(&manager)), S_OK);
  Ptr<IStlVantrelManagerIE> plain;
  ASSERT_EQ(create(kClsidManager, kIidManager, plain), S_OK);
  EXPECT_EQ(describeAll(manager), describeAll(plain.get()));
  // Goes back to the outer object's count and must precede the release of inner, which ends the
  // object that this interface belongs to.
  manager->Release();
  outer.inner->Release();
}

// ---- DllInstall rolling back a failed registration

bool keyExists(HKEY root, const std::wstring& key) {
  HKEY opened = nullptr;
  // Any failure to open counts as absent, not just a missing key.
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  RegCloseKey(opened);
  return true;
}

// Every key of the control's, under Software\\Classes.
const std::vector<std::wstring>& ownedKeys() {
  static const std::vector<std::wstring> keys = {
      L"CLSID\\{62597434-A691-46B8-83F3-3FBDDC2A0ED6}",
      L"CLSID\\{C85D2EAB-6796-419A-A9BB-354E6939AB61}",
      L"CLSID\\{40F08310-00FF-448C-89FF-6AC863F72E68}",
      L"AppID\\{14C402AA-CD63-47F1-A57D-79A4F1B31845}",
      L"VantrelIE.StlAdapterInfoIE",
      L"VantrelIE.StlAdapterInfoIE.1",
      L"VantrelIE.StlVantrelManagerIE011",
      L"VantrelIE.StlVantrelManagerIE011.1",
      L"Interface\\{40F08310-00FF-448C-89FF-6AC863F72E68}",
      L"Interface\\{F2789120-1027-4281-8F15-A932B64B381F}",
      L"Interface\\{CF8ABC30-69E4-439D-A851-D8AE4EECE2F4}",
      L"Interface\\{F9245440-F416-4A0F-A3DB-098359EA6387}",
      std::wstring(L"TypeLib\\") + kLibid,
  };
  return keys;
}

// A key the registration must write into, made so that nobody may add values or subkeys to it
// (but anyone may delete it): the registration fails when it gets there.
class WriteBlockedKey {
 public:
  WriteBlockedKey(HKEY root, const std::wstring& key) : root_(root), key_(key) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // Deny KEY_SET_VALUE | KEY_CREATE_SUB_KEY to everyone, allow everything else.
    EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:(D;;0x6;;;WD)(A;;0xF003F;;;WD)", SDDL_REVISION_1, &descriptor, nullptr));
    // The descriptor takes effect only when RegCreateKeyExW makes the key; an existing key is
    // simply opened with the DACL it has. The test therefore removes the owned keys before
    // building a blocker.
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    HKEY made = nullptr;
    EXPECT_EQ(
        RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_READ, &attributes, &made, nullptr),
        ERROR_SUCCESS);
    if (made) RegCloseKey(made);
    LocalFree(descriptor);
    HKEY opened = nullptr;
    // Tries to open the key for writing rather than trusting the DACL, since Wine may grant the
    // access anyway. blocked() tells the test whether the refusal really happens.
    blocked_ = RegOpenKeyExW(root, key.c_str(), 0, KEY_SET_VALUE, &opened) == ERROR_ACCESS_DENIED;
    if (opened) RegCloseKey(opened);
  }
  // The result is ignored because the rollback under test may already have deleted the key.
  ~WriteBlockedKey() { RegDeleteKeyW(root_, key_.c_str()); }
  bool blocked() const { return blocked_; }

 private:
  HKEY root_;
  std::wstring key_;
  bool blocked_ = false;
};

void removeOwnedKeys(HKEY root) {
  // The first pass removes keys with all that is below them, the second any key still standing by
  // itself. Errors are ignored, as most keys exist under only one root or under neither.
  for (const auto& key : ownedKeys()) RegDeleteTreeW(root, (L"Software\\Classes\\" + key).c_str());
  for (const auto& key : ownedKeys()) RegDeleteKeyW(root, (L"Software\\Classes\\" + key).c_str());
}

TEST_F(Control, FailedInstallLeavesNothingBehind) {
  struct InstallCase {
    const char* what;
    const wchar_t* commandLine;
    HKEY root;
  } const cases[] = {
      {"per machine", L"", HKEY_LOCAL_MACHINE},
      {"per user", L"user", HKEY_CURRENT_USER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp has just registered the control per machine, so without this the check after the
    // failed install would find those keys. Both roots are cleared because both are checked.
    removeOwnedKeys(HKEY_LOCAL_MACHINE);
    removeOwnedKeys(HKEY_CURRENT_USER);
    {
      // The manager's interface: written late, by the type library's and the proxy/stub's
      // registration, after the classes.
      WriteBlockedKey blocker(
          c.root, L"Software\\Classes\\Interface\\{F9245440-F416-4A0F-A3DB-098359EA6387}");
      if (!blocker.blocked()) {
        // Wine grants every access to a key whatever its DACL (and lets lasting keys live under
        // volatile ones), so there is nothing here to make the registration fail.
        GTEST_SKIP() << "this system lets anyone write a key its DACL closes";
      }
      HRESULT result = dll().install(TRUE, c.commandLine);
      EXPECT_TRUE(FAILED(result)) << "registration went through: 0x" << std::hex << result;
      for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        for (const auto& key : ownedKeys()) {
          // The blocked key is on the list too, so the rollback has to delete even that one, which
          // its DACL permits. Looking under both roots also catches a per-user install that writes
          // to the machine's half.
          EXPECT_FALSE(keyExists(root, L"Software\\Classes\\" + key))
              << (root == HKEY_LOCAL_MACHINE ? "HKLM " : "HKCU ")
              << std::string(key.begin(), key.end());
        }
      }
    }
    removeOwnedKeys(HKEY_LOCAL_MACHINE);
    removeOwnedKeys(HKEY_CURRENT_USER);
  }
}

// ---- another apartment, through the proxy/stub

TEST_F(Control, InterfacesUseTheControlsProxyStub) {
  for (const GUID* iid : {&kIidDate, &kIidAdapter, &kIidMap, &kIidManager}) {
    CLSID proxyStub = {};
    EXPECT_EQ(CoGetPSClsid(*iid, &proxyStub), S_OK);
    EXPECT_TRUE(IsEqualGUID(proxyStub, kIidDate));
  }
}

// Runs work on a thread of its own apartment while this STA serves the calls into it.
struct ApartmentJob {
  DWORD model;
  // Borrowed from the caller of inApartment, so the function and what it captures must outlive the
  // thread's use of them.
  const std::function<void()>* work;
};

DWORD WINAPI apartmentThread(void* parameter) {
  auto* job = static_cast<ApartmentJob*>(parameter);
  if (CoInitializeEx(nullptr, job->model) != S_OK) {
    ADD_FAILURE() << "CoInitializeEx";
    return 1;
  }
  (*job->work)();
  CoUninitialize();
  return 0;
}

void inApartment(DWORD model, const std::function<void()>& work) {
  ApartmentJob job = {model, &work};
  // A thread of the system's own: its handle is what the wait below needs.
  HANDLE thread = CreateThread(nullptr, 0, apartmentThread, &job, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  DWORD waited;
  // With one handle, WAIT_OBJECT_0 + 1 means that messages have arrived, not that the thread has
  // ended. COM delivers calls into an STA as window messages, so without dispatching them the
  // other thread would wait for this one forever. The 60 seconds start again after each batch.
  while ((waited = MsgWaitForMultipleObjects(1, &thread, FALSE, 60000, QS_ALLINPUT)) ==
         WAIT_OBJECT_0 + 1) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  EXPECT_EQ(waited, WAIT_OBJECT_0) << "the other apartment's calls did not finish";
  CloseHandle(thread);
}

// The other apartments a client may call from.
struct ApartmentModel {
  const char* what;
  DWORD model;
};
const ApartmentModel kOtherApartments[] = {{"STA", COINIT_APARTMENTTHREADED},
                                           {"MTA", COINIT_MULTITHREADED}};

// Runs work in an apartment of its own, given proxies there for manager and, when it is not null,
// adapter.
void throughProxies(DWORD model, IStlVantrelManagerIE* manager, IStlAdapterInfoIE* adapter,
                    const std::function<void(IStlVantrelManagerIE*, IStlAdapterInfoIE*)>& work) {
  IStream* managerStream = nullptr;
  ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(kIidManager, manager, &managerStream), S_OK);
  IStream* adapterStream = nullptr;
  if (adapter) {
    ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(kIidAdapter, adapter, &adapterStream), S_OK);
  }
  bool proxied = false;
  inApartment(model, [&] {
    Ptr<IStlVantrelManagerIE> remoteManager;
    Ptr<IStlAdapterInfoIE> remoteAdapter;
    if (CoGetInterfaceAndReleaseStream(managerStream, kIidManager, remoteManager.voidOut()) !=
        S_OK) {
      ADD_FAILURE() << "unmarshalling the manager";
      return;
    }
    if (adapterStream && CoGetInterfaceAndReleaseStream(adapterStream, kIidAdapter,
                                                        remoteAdapter.voidOut()) != S_OK) {
      ADD_FAILURE() << "unmarshalling an adapter";
      return;
    }
    proxied = remoteManager.get() != manager && (!adapter || remoteAdapter.get() != adapter);
    work(remoteManager.get(), remoteAdapter.get());
  });
  EXPECT_TRUE(proxied) << "the other apartment got the object itself, not a proxy";
}

TEST_F(Control, CallsFromAnotherApartment) {
  Ptr<IStlVantrelManagerIE> manager;
  ASSERT_EQ(create(kClsidManager, kIidManager, manager), S_OK);
  auto adapters = adaptersOf(manager.get());
  std::vector<std::string> here;
  for (auto* adapter : adapters) here.push_back(describe(adapter->get()));

  for (const auto& m : kOtherApartments) {
    SCOPED_TRACE(m.what);
    std::vector<std::string> there;
    std::string firstThere;
    throughProxies(m.model, manager.get(), adapters.empty() ? nullptr : adapters[0]->get(),
                   [&](IStlVantrelManagerIE* remoteManager, IStlAdapterInfoIE* remoteAdapter) {
                     there = describeAll(remoteManager);
                     if (remoteAdapter) firstThere = describe(remoteAdapter);
                   });
    EXPECT_EQ(there, here);
    if (!here.empty()) {
      EXPECT_EQ(firstThere, here[0]);
    }
  }
  release(adapters);
}

// ---- what a dispatch caller can reach

constexpr DISPID kInitId = 0x60020000;
constexpr DISPID kGetId = 0x60020001;
constexpr DISPID kReleaseId = 0x60000002;

std::string hexText(DISPID id) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(id));
  return text;
}

// init and get serve the control's own code on a direct pointer: the type library keeps them in
// their slots and ids, marked for no script.
TEST_F(Control, InitAndGetKeepTheirSlotsAndIds) {
  Ptr<IStlVantrelManagerIE> manager;
  ASSERT_EQ(create(kClsidManager, kIidManager, manager), S_OK);
  auto adapters = adaptersOf(manager.get());
  if (adapters.empty()) GTEST_SKIP() << "this machine lists no adapters";
  IStlAdapterInfoIE* adapter = adapters[0]->get();
  EXPECT_NE(adapter->get(), nullptr) << "a listed adapter has its record";
  Ptr<IStlAdapterInfoIE> bare;
  ASSERT_EQ(create(kClsidAdapter, kIidAdapter, bare), S_OK);
  EXPECT_EQ(bare->get(), nullptr);

  Ptr<ITypeInfo> info;
  ASSERT_EQ(adapter->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.out()), S_OK);
  struct {
    const char* name;
    DISPID id;
    UINT slot;  // after IUnknown's three and IDispatch's four
  } const members[] = {{"init", kInitId, 7}, {"get", kGetId, 8}};
  for (const auto& m : members) {
    SCOPED_TRACE(m.name);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    WORD functions = attributes->cFuncs;
    info->ReleaseTypeAttr(attributes);
    bool found = false;
    for (WORD index = 0; index < functions; ++index) {
      FUNCDESC* function = nullptr;
      ASSERT_EQ(info->GetFuncDesc(index, &function), S_OK);
      if (function->memid == m.id) {
        found = true;
        BSTR name = nullptr;
        UINT names = 0;
        EXPECT_EQ(info->GetNames(m.id, &name, 1, &names), S_OK);
        EXPECT_EQ(narrow(name), m.name);
        SysFreeString(name);
        EXPECT_EQ(function->oVft, static_cast<SHORT>(m.slot * sizeof(void*)));
        int const restrictedHidden = FUNCFLAG_FRESTRICTED | FUNCFLAG_FHIDDEN;
        EXPECT_EQ(function->wFuncFlags & restrictedHidden, restrictedHidden);
        if (m.id == kGetId) {
          // A pointer to a pointer to void.
          const TYPEDESC& result = function->elemdescFunc.tdesc;
          ASSERT_EQ(result.vt, VT_PTR);
          ASSERT_EQ(result.lptdesc->vt, VT_PTR);
          EXPECT_EQ(result.lptdesc->lptdesc->vt, VT_VOID);
        }
      }
      info->ReleaseFuncDesc(function);
    }
    EXPECT_TRUE(found);
  }
  release(adapters);
}

// What a script may reach of an adapter and its manager, through the given dispatch pointers;
// expected is what the adapter's getters read on a direct pointer. init, get and IUnknown's
// Release are neither named nor called; the getters and getAdapters are.
void checkDispatchReach(IDispatch* manager, IDispatch* adapter, const std::string& expected) {
  for (const wchar_t* name : {L"init", L"get", L"Release"}) {
    SCOPED_TRACE(std::string(name, name + wcslen(name)));
    // With init's parameter, whose id would be 0 if the name were known.
    LPOLESTR names[] = {const_cast<LPOLESTR>(name), const_cast<LPOLESTR>(L"cls")};
    DISPID ids[] = {12345, 12345};
    EXPECT_EQ(adapter->GetIDsOfNames(IID_NULL, names, 2, LOCALE_USER_DEFAULT, ids),
              DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], DISPID_UNKNOWN);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
  }

  // init(0) would let the record go; get has no parameter at all.
  for (DISPID id : {kInitId, kGetId, kReleaseId}) {
    for (WORD flags : {DISPATCH_METHOD, DISPATCH_PROPERTYGET,
                       DISPATCH_METHOD | DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT}) {
      for (UINT arguments : {0u, 1u}) {
        SCOPED_TRACE("id " + hexText(id) + " flags " + std::to_string(flags) + ", " +
                     std::to_string(arguments) + " argument(s)");
        VARIANT argument;
        VariantInit(&argument);
        V_VT(&argument) = VT_I4;
        V_I4(&argument) = 0;
        DISPID named = DISPID_PROPERTYPUT;
        bool put = flags == DISPATCH_PROPERTYPUT && arguments > 0;
        DISPPARAMS parameters = {&argument, put ? &named : nullptr, arguments, put ? 1u : 0u};
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO exception = {};
        UINT badArgument = 0;
        EXPECT_EQ(adapter->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters, &result,
                                  &exception, &badArgument),
                  DISP_E_MEMBERNOTFOUND);
        EXPECT_EQ(V_VT(&result), VT_EMPTY);
        VariantClear(&result);
      }
    }
  }

  std::string read;
  DISPID id = 0;
  for (const wchar_t* name : {L"getName", L"getMACAddress", L"getIPAddress"}) {
    SCOPED_TRACE(std::string(name, name + wcslen(name)));
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    ++id;
    DISPID found = 0;
    EXPECT_EQ(adapter->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &found), S_OK);
    EXPECT_EQ(found, id);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(adapter->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &result,
                              nullptr, nullptr),
              S_OK);
    EXPECT_EQ(V_VT(&result), VT_BSTR);
    read +=
        (read.empty() ? "" : "|") + narrow(V_VT(&result) == VT_BSTR ? V_BSTR(&result) : nullptr);
    VariantClear(&result);
  }
  EXPECT_EQ(read, expected) << "the adapter must still read its record";

  // The same id as the adapter's init: what is refused is the member, not the number.
  expectGetAdaptersByDispatch(manager);
}

TEST_F(Control, DispatchReachesOnlyTheScriptsMethods) {
  Ptr<IStlVantrelManagerIE> manager;
  ASSERT_EQ(create(kClsidManager, kIidManager, manager), S_OK);
  auto adapters = adaptersOf(manager.get());
  if (adapters.empty()) GTEST_SKIP() << "this machine lists no adapters";
  IStlAdapterInfoIE* adapter = adapters[0]->get();
  std::string expected = describe(adapter);
  {
    SCOPED_TRACE("this apartment");
    checkDispatchReach(manager.get(), adapter, expected);
  }

  for (const auto& m : kOtherApartments) {
    SCOPED_TRACE(m.what);
    throughProxies(m.model, manager.get(), adapter,
                   [&](IStlVantrelManagerIE* remoteManager, IStlAdapterInfoIE* remoteAdapter) {
                     checkDispatchReach(remoteManager, remoteAdapter, expected);
                   });
  }
  EXPECT_EQ(describe(adapter), expected);
  release(adapters);
}

}  // namespace
