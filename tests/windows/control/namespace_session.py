#!/usr/bin/env python3
"""The control in a Wine session whose network is a namespace of known interfaces.

    namespace_session.py start   LOADER DLL PREFIX NETNS SESSION_SCRIPT JS
    namespace_session.py script  LOADER PREFIX NETNS JS CASE
    namespace_session.py empty   LOADER DLL PREFIX NETNS SESSION_SCRIPT JS CLIENT
    namespace_session.py stop    PREFIX NETNS SESSION_SCRIPT

start makes the namespace, starts a Wine session of its own inside it and registers the DLL;
script runs one case of the JScript suite under that loader's cscript and compares its lines with
what the interfaces must give; empty takes every interface but lo away and checks the empty list
from a script and from the C++ client; stop ends the session and deletes the namespace.
"""

import json
import os
import re
import subprocess
import sys

# The interfaces, and what each adapter must read as: (name, MAC, IP text). An IP text of
# "%{name}" form carries that interface's index as its scope. Windows lists the adapters in index
# order; Wine gives each adapter's IPv6 addresses first (in the kernel's order), then its IPv4 ones.
SETUP = [
    "link set lo up",
    # Two IPv4 addresses: the second one is reported.
    "link add vta0 address 0a:bc:de:f0:12:34 type veth peer name vta1 address 02:fc:00:00:01:02",
    "link set vta0 addrgenmode none", "link set vta1 addrgenmode none",
    "link set vta0 up", "link set vta1 up",
    "addr add 192.0.2.10/24 dev vta0", "addr add 192.0.2.11/24 dev vta0",
    # A lone link-local address: the only one, with its scope.
    "addr add fe80::9/64 dev vta1 nodad",
    # IPv6 before IPv4, so the second is the IPv4 one; two IPv6 ones, the second link-local.
    "link add vtb0 address 02:fc:00:00:02:01 type veth peer name vtb1 address 02:fc:00:00:02:02",
    "link set vtb0 addrgenmode none", "link set vtb1 addrgenmode none",
    "link set vtb0 up", "link set vtb1 up",
    "addr add 198.51.100.20/24 dev vtb0", "addr add 2001:db8::5/64 dev vtb0 nodad",
    "addr add 2001:db8::7/64 dev vtb1 nodad", "addr add fe80::7/64 dev vtb1 nodad",
    # Down and without any address: listed with an empty IP text.
    "tuntap add mode tap name vtap0", "link set vtap0 address 02:fc:00:00:03:01",
    # Not Ethernet (a tun device has no hardware address): never listed.
    "tuntap add mode tun name vtun0", "addr add 203.0.113.1/24 dev vtun0",
    # Names beyond ASCII.
    "link add vt\u00e90 address 02:fc:00:00:04:01 type veth peer name vt\u00e41"
    " address 02:fc:00:00:04:02",
]
EXPECTED = {
    "vta0": ("0a:bc:de:f0:12:34", "192.0.2.11"),
    "vta1": ("02:fc:00:00:01:02", "fe80::9%{vta1}"),
    "vtb0": ("02:fc:00:00:02:01", "198.51.100.20"),
    "vtb1": ("02:fc:00:00:02:02", "fe80::7%{vtb1}"),
    "vtap0": ("02:fc:00:00:03:01", ""),
    "vt\u00e90": ("02:fc:00:00:04:01", ""),
    "vt\u00e41": ("02:fc:00:00:04:02", ""),
}


def run(argv, **kwargs):
    if "input" not in kwargs:
        kwargs["stdin"] = subprocess.DEVNULL
    return subprocess.run(argv, capture_output=True, text=True, errors="replace", **kwargs)


def checked(argv, **kwargs):
    result = run(argv, **kwargs)
    if result.returncode != 0:
        raise SystemExit("%s failed (%d): %s%s" % (" ".join(argv), result.returncode,
                                                    result.stdout, result.stderr))
    return result


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine_environment(prefix):
    return dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")


def shown(text):
    """A text as control.js prints it."""
    return "".join(c if 0x20 <= ord(c) <= 0x7e else "\\u%04x" % ord(c) for c in text)


def expected_adapters(netns):
    links = json.loads(checked(["ip", "-n", netns, "-j", "link", "show"]).stdout)
    index = {link["ifname"]: link["ifindex"] for link in links}
    lines = []
    for link in sorted(links, key=lambda link: link["ifindex"]):
        name = link["ifname"]
        if name not in EXPECTED:
            continue
        mac, ip = EXPECTED[name]
        ip = re.sub(r"\{(\w+)\}", lambda m: str(index[m.group(1)]), ip)
        lines.append("object|%s|%s|%s" % (shown(name), mac, ip))
    return lines


def list_lines(adapters):
    return ["dimensions 1 lbound 0 ubound %d" % (len(adapters) - 1)] + adapters


def cscript(loader, prefix, js, case):
    result = run([loader, "cscript", "//nologo", windows_path(js), case],
                 env=wine_environment(prefix), timeout=120)
    lines = [line for line in result.stdout.replace("\r", "").split("\n") if line != ""]
    return result.returncode, lines


def compare(case, code, lines, expected):
    """Exact lines; an entry of expected may be a compiled pattern for that line."""
    ok = code == 0 and len(lines) == len(expected) and all(
        (want.fullmatch(got) if hasattr(want, "fullmatch") else want == got)
        for want, got in zip(expected, lines))
    if ok:
        print("%s: as expected" % case)
        return True
    print("%s: exit code %d; got:" % (case, code))
    for line in lines:
        print("    " + line)
    print("expected:")
    for want in expected:
        print("    " + (want.pattern if hasattr(want, "pattern") else want))
    return False


def script_case(loader, prefix, netns, js, case):
    adapters = expected_adapters(netns)
    manager = "VantrelIE.StlVantrelManagerIE011"
    getter = re.compile(r"(getName|getMACAddress|getIPAddress) (ok:|error:[0-9a-f]{8})")
    expectations = {
        "adapters": [manager] + list_lines(adapters) + [manager + ".1"] + list_lines(adapters),
        "lifetime": list_lines(adapters) + ["kept " + adapters[0]],
        "bare": [getter] * 3 + ["survived"],
        "stdout": ["line after getAdapters"],
        "refused": ["%s.%s threw 800a01b6, both as before" % (target, call)
                    for target in ("listed", "bare")
                    for call in ("init(0)", "init(0x41414140)", "get()")] + ["survived"],
    }
    code, lines = cscript(loader, prefix, js, case)
    ok = compare(case, code, lines, expectations[case])
    if case == "bare" and ok:
        # Whichever way the control answers, all three getters answer alike.
        kinds = {line.split(" ")[1].split(":")[0] for line in lines[:3]}
        if len(kinds) != 1:
            print("bare: the getters disagree on whether a recordless adapter is an error")
            ok = False
    return ok


def start(loader, dll, prefix, netns, session, js):
    run(["ip", "netns", "del", netns])
    checked(["ip", "netns", "add", netns])
    checked(["ip", "-n", netns, "-batch", "-"], input="\n".join(SETUP) + "\n")
    checked(["bash", session, "start", prefix, netns])
    checked([loader, "regsvr32", "/s", windows_path(dll)], env=wine_environment(prefix))
    # The first cscript run registers cscript's type library; the cases then run side by side.
    return compare("warmup", *cscript(loader, prefix, js, "warmup"), ["ready"])


def empty(loader, dll, prefix, netns, session, js, client):
    # Deleting one end of a veth pair takes the other with it: list again after each deletion.
    while True:
        links = json.loads(checked(["ip", "-n", netns, "-j", "link", "show"]).stdout)
        others = [link["ifname"] for link in links if link["ifname"] != "lo"]
        if not others:
            break
        checked(["ip", "-n", netns, "link", "del", others[0]])
    # A running session keeps listing interfaces that are gone: the rest needs a fresh one.
    checked(["bash", session, "start", prefix, netns])
    checked([loader, "regsvr32", "/s", windows_path(dll)], env=wine_environment(prefix))
    code, lines = cscript(loader, prefix, js, "empty")
    ok = compare("empty", code, lines, list_lines([]))
    result = run([loader, client, "--gtest_filter=NoAdapters.*"],
                 env=dict(wine_environment(prefix), VANTREL_IE_NO_ADAPTERS="1", VANTREL_IE_DLL=dll), timeout=120)
    print(result.stdout)
    if result.returncode != 0 or "[  PASSED  ] " not in result.stdout:
        print("the C++ client's NoAdapters tests failed (%d): %s" % (result.returncode,
                                                                     result.stderr[-2000:]))
        ok = False
    return ok


def stop(prefix, netns, session):
    run(["bash", session, "stop", prefix])
    run(["ip", "netns", "del", netns])
    return True


def main():
    commands = {"start": (start, 6), "script": (script_case, 5), "empty": (empty, 7),
                "stop": (stop, 3)}
    if len(sys.argv) < 2 or sys.argv[1] not in commands or \
            len(sys.argv) != 2 + commands[sys.argv[1]][1]:
        print(__doc__, file=sys.stderr)
        return 2
    return 0 if commands[sys.argv[1]][0](*sys.argv[2:]) else 1


if __name__ == "__main__":
    sys.exit(main())
