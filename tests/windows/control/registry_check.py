#!/usr/bin/env python3
"""The control's registration under Wine, read back with Wine's own reg.exe.

    registry_check.py LOADER DLL SCENARIO

LOADER is the Wine loader of the DLL's bitness (wine64 for x86-64, wine for x86): regsvr32 and
reg.exe run through it, so reg.exe sees the registry view the DLL wrote into. SCENARIO is one of
the names in SCENARIOS. Each scenario starts from a clean registry (whatever an earlier one left
is deleted by hand, so one fault does not cascade), registers, compares every key the control
owns with what it must hold, unregisters and checks that the keys are gone again.
"""

import concurrent.futures
import ntpath
import os
import subprocess
import sys

APPID = "{14C402AA-CD63-47F1-A57D-79A4F1B31845}"
LIBID = "{38C4077B-C73A-4867-A4E8-9A0F991F8DE4}"
PROXY_STUB = "{40F08310-00FF-448C-89FF-6AC863F72E68}"
INTERFACES = [
    PROXY_STUB,  # IDateIE
    "{F2789120-1027-4281-8F15-A932B64B381F}",  # IStlAdapterInfoIE
    "{CF8ABC30-69E4-439D-A851-D8AE4EECE2F4}",  # IMapIE
    "{F9245440-F416-4A0F-A3DB-098359EA6387}",  # IStlVantrelManagerIE
]
CLASSES = [
    ("{62597434-A691-46B8-83F3-3FBDDC2A0ED6}", "VantrelIE.StlAdapterInfoIE",
     "StlAdapterInfoIE Class"),
    ("{C85D2EAB-6796-419A-A9BB-354E6939AB61}", "VantrelIE.StlVantrelManagerIE011",
     "StlVantrelManagerIE011 Class"),
]
CATEGORIES = ["{7DD95801-9882-11CF-9FA9-00AA006C42C4}", "{7DD95802-9882-11CF-9FA9-00AA006C42C4}"]

MACHINE = "HKLM\\Software\\Classes"
USER = "HKCU\\Software\\Classes"

# Neighbours the control must leave alone when it removes its own keys.
SENTINELS = ["CLSID\\{0D1E7A5C-0000-4000-8000-5E971E000001}",
             "AppID\\{0D1E7A5C-0000-4000-8000-5E971E000002}"]


class Checker:
    def __init__(self, loader, dll):
        self.loader = loader
        self.dll = dll
        self.windows_dll = "Z:" + os.path.abspath(dll).replace("/", "\\")
        # The AppID entry is named after the file, its extension in capitals.
        self.file_name = ntpath.splitext(ntpath.basename(self.windows_dll))[0] + ".DLL"
        self.win64 = os.path.basename(loader) == "wine64"
        self.failures = []

    def run(self, *args):
        return subprocess.run([self.loader, *args], stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, errors="replace")

    def fail(self, what):
        print("FAIL: " + what)
        self.failures.append(what)

    # ---- reading the registry

    def query(self, key):
        """Every key under KEY (relative names, "" for KEY itself) with its values, or None."""
        result = self.run("reg", "query", key, "/s")
        if result.returncode != 0:
            return None
        tree = {}
        current = None
        # reg names the roots in full.
        full = key.replace("HKLM\\", "HKEY_LOCAL_MACHINE\\", 1).replace(
            "HKCU\\", "HKEY_CURRENT_USER\\", 1)
        for line in result.stdout.replace("\r", "").split("\n"):
            if not line.strip():
                continue
            if not line.startswith(" "):
                current = line[len(full) + 1:]
                tree[current] = {}
                continue
            parts = line[4:].split("    ", 2)
            name = "" if parts[0] == "(Default)" else parts[0]
            kind = parts[1] if len(parts) > 1 else ""
            data = parts[2] if len(parts) > 2 else ""
            tree[current][name] = (kind, data)
        return tree

    def query_all(self, keys):
        with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
            return dict(zip(keys, pool.map(self.query, keys)))

    # ---- what the control owns

    def owned_trees(self):
        """The keys the control writes in full: top key -> {subkey: {value: data}}."""
        trees = {
            "AppID\\" + APPID: {"": {"": "VantrelIE011"}},
            "AppID\\" + self.file_name: {"": {"AppID": APPID}},
        }
        for clsid, progid, description in CLASSES:
            trees[progid + ".1"] = {"": {"": description}, "CLSID": {"": clsid}}
            trees[progid] = {"": {"": description}, "CLSID": {"": clsid},
                             "CurVer": {"": progid + ".1"}}
            tree = {
                "": {"": description},
                "ProgID": {"": progid + ".1"},
                "VersionIndependentProgID": {"": progid},
                "Programmable": {},
                "InprocServer32": {"": self.windows_dll, "ThreadingModel": "Apartment"},
                "TypeLib": {"": LIBID},
                "Implemented Categories": {},
            }
            for category in CATEGORIES:
                tree["Implemented Categories\\" + category] = {}
            trees["CLSID\\" + clsid] = tree
        return trees

    def shared_keys(self):
        """Keys whose other values belong to COM and OLE Automation: only some values are ours."""
        keys = {
            "CLSID\\" + PROXY_STUB + "\\InprocServer32": {"": self.windows_dll},
        }
        for iid in INTERFACES:
            keys["Interface\\" + iid + "\\ProxyStubClsid32"] = {"": PROXY_STUB}
        return keys

    def all_tops(self):
        return (list(self.owned_trees()) + ["TypeLib\\" + LIBID, "CLSID\\" + PROXY_STUB] +
                ["Interface\\" + iid for iid in INTERFACES])

    # ---- comparisons

    def same_data(self, subkey, name, want, got):
        if want == self.windows_dll:
            return got.lower() == want.lower()  # Windows paths are case-blind
        return got == want

    def check_values(self, where, want, got):
        for name, data in want.items():
            if name not in got:
                self.fail("%s: value %r missing" % (where, name or "(Default)"))
                continue
            kind, text = got[name]
            if kind != "REG_SZ":
                self.fail("%s: value %r is %s, not REG_SZ" % (where, name or "(Default)", kind))
            elif not self.same_data(where, name, data, text):
                self.fail("%s: value %r is %r, not %r" % (where, name or "(Default)", text, data))

    def check_registered(self, root):
        trees = self.owned_trees()
        shared = self.shared_keys()
        found = self.query_all([root + "\\" + top for top in trees] +
                               [root + "\\" + key for key in shared])
        for top, want in trees.items():
            got = found[root + "\\" + top]
            if got is None:
                self.fail("%s\\%s is missing" % (root, top))
                continue
            for subkey in sorted(set(want) | set(got)):
                where = root + "\\" + top + ("\\" + subkey if subkey else "")
                if subkey not in got:
                    self.fail(where + " is missing")
                elif subkey not in want:
                    self.fail(where + " should not be there")
                else:
                    self.check_values(where, want[subkey], got[subkey])
                    # An empty key holds nothing but, at most, an empty default.
                    extra = {n: v for n, v in got[subkey].items()
                             if n not in want[subkey] and not (n == "" and v[1] == "")}
                    if extra:
                        self.fail("%s holds values it should not: %r" % (where, extra))
        for key, want in shared.items():
            got = found[root + "\\" + key]
            if got is None:
                self.fail("%s\\%s is missing" % (root, key))
            else:
                self.check_values(root + "\\" + key, want, got[""])
        self.check_type_library(root)

    def check_type_library(self, root):
        """Version 1.0, for some locale, on this build's platform, at the DLL's path."""
        key = root + "\\TypeLib\\" + LIBID + "\\1.0"
        platform = "win64" if self.win64 else "win32"
        got = self.query(key) or {}
        paths = [values for subkey, values in got.items()
                 if subkey.count("\\") == 1 and subkey.lower().endswith("\\" + platform)]
        if len(paths) != 1:
            self.fail("%s holds %d %s keys, not 1: %r" % (key, len(paths), platform, sorted(got)))
        else:
            self.check_values(key + "\\LCID\\" + platform, {"": self.windows_dll}, paths[0])

    def check_absent(self, root):
        found = self.query_all([root + "\\" + top for top in self.all_tops()])
        for key, got in found.items():
            if got is not None:
                self.fail(key + " should not be there")

    def check_neighbours(self, root):
        for key in ["AppID", "CLSID"] + SENTINELS:
            if self.run("reg", "query", root + "\\" + key).returncode != 0:
                self.fail("%s\\%s is gone with the control's keys" % (root, key))

    # ---- driving regsvr32

    def regsvr32(self, *switches):
        result = self.run("regsvr32", "/s", *switches, self.windows_dll)
        if result.returncode != 0:
            self.fail("regsvr32 %s exited with %d: %s" % (
                " ".join(switches), result.returncode, (result.stdout + result.stderr).strip()))

    def clean(self):
        for root in (MACHINE, USER):
            keys = self.all_tops()
            with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
                list(pool.map(lambda k: self.run("reg", "delete", root + "\\" + k, "/f"), keys))
            for key in SENTINELS:
                self.run("reg", "add", root + "\\" + key, "/ve", "/d", "sentinel", "/f")


def per_machine(checker, install):
    checker.regsvr32(*install)
    checker.check_registered(MACHINE)
    checker.check_absent(USER)
    checker.regsvr32("/u")
    checker.check_absent(MACHINE)
    checker.check_neighbours(MACHINE)


def per_user(checker, switch):
    checker.regsvr32("/n", "/i:" + switch)
    checker.check_registered(USER)
    checker.check_absent(MACHINE)
    checker.regsvr32("/u", "/n", "/i:user")
    checker.check_absent(USER)
    checker.check_neighbours(USER)
    checker.check_absent(MACHINE)


SCENARIOS = {
    # DllRegisterServer, then DllUnregisterServer.
    "machine": lambda c: per_machine(c, []),
    # DllInstall with a command line that only starts like the per-user one.
    "machine-users": lambda c: per_machine(c, ["/n", "/i:users"]),
    # DllInstall's per-user command line, in three letter cases.
    "user-lower": lambda c: per_user(c, "user"),
    "user-upper": lambda c: per_user(c, "USER"),
    "user-mixed": lambda c: per_user(c, "User"),
}


def main():
    if len(sys.argv) != 4 or sys.argv[3] not in SCENARIOS:
        print("usage: registry_check.py LOADER DLL {%s}" % "|".join(SCENARIOS), file=sys.stderr)
        return 2
    checker = Checker(sys.argv[1], sys.argv[2])
    checker.clean()
    SCENARIOS[sys.argv[3]](checker)
    checker.clean()
    if checker.failures:
        print("%d failure(s)" % len(checker.failures))
        return 1
    print("all keys as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
