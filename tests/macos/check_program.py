#!/usr/bin/env python3
"""Reads a built macOS program from outside with LLVM's tools: nothing here can run it.

usage: check_program.py LLVM_BIN PROGRAM SYMBOL...

Checks that PROGRAM is a 64-bit x86-64 Mach-O executable built for macOS, that the system library
is the only library it loads (so the C++ library is linked in), and that it imports every SYMBOL
(named as the linker sees it: "_getifaddrs"). Prints what it found and every check that fails;
exits 1 when one does.
"""

import os
import re
import subprocess
import sys

SYSTEM_LIBRARY = "/usr/lib/libSystem.B.dylib"


def run(llvm_bin, tool, *arguments):
    done = subprocess.run([os.path.join(llvm_bin, tool), *arguments], capture_output=True,
                          text=True)
    return done.stdout if done.returncode == 0 else ""


def header_field(headers, name):
    found = re.search(rf"^\s*{name}: (.*)$", headers, re.M)
    return found.group(1).strip() if found else None


def needed_libraries(headers):
    block = re.search(r"^NeededLibraries \[\n(.*?)^\]", headers, re.M | re.S)
    return block.group(1).split() if block else []


def target_os(load_commands):
    """The platform and versions that the build-version or version-minimum command records."""
    for command in re.split(r"^Load command \d+$", load_commands, flags=re.M):
        fields = dict(re.findall(r"^\s*(\w+) (.*?)\s*$", command, re.M))
        if fields.get("cmd") == "LC_BUILD_VERSION":
            return fields.get("platform"), fields.get("minos"), fields.get("sdk")
        if fields.get("cmd") == "LC_VERSION_MIN_MACOSX":
            return "macos", fields.get("version"), fields.get("sdk")
    return None, None, None


def imports(symbols):
    """Each undefined symbol with the library it is bound to."""
    return dict(re.findall(r"\(undefined\) (?:weak )?external (\S+)(?: \(from (\S+)\))?",
                           symbols))


def main(llvm_bin, program, wanted):
    failures = []
    headers = run(llvm_bin, "llvm-readobj", "--file-headers", "--needed-libs", program)
    kind = (header_field(headers, "Format"), header_field(headers, "Magic"),
            header_field(headers, "CpuType"))
    if kind != ("Mach-O 64-bit x86-64", "Magic64 (0xFEEDFACF)", "X86-64 (0x1000007)"):
        print(f"{program}: not a 64-bit x86-64 Mach-O file")
        return 1
    file_type = header_field(headers, "FileType")
    print(f"file type: {file_type}")
    if file_type != "Executable (0x2)":
        failures.append("not an executable (MH_EXECUTE)")

    platform, minimum, sdk = target_os(run(llvm_bin, "llvm-objdump", "--macho",
                                           "--private-headers", program))
    print(f"built for: {platform}, at least {minimum} (SDK {sdk})")
    if platform != "macos":
        failures.append("records no macOS build version")

    libraries = needed_libraries(headers)
    print(f"libraries: {' '.join(libraries)}")
    if libraries != [SYSTEM_LIBRARY]:
        failures.append(f"loads other libraries than {SYSTEM_LIBRARY}")

    imported = imports(run(llvm_bin, "llvm-nm", "-m", "--undefined-only", program))
    print(f"imports: {len(imported)} symbols, from {' '.join(sorted(set(imported.values())))}")
    for symbol in wanted:
        if symbol not in imported:
            failures.append(f"does not import {symbol}")
        else:
            print(f"  {symbol} from {imported[symbol]}")

    for failure in failures:
        print(f"{program}: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3:]))
