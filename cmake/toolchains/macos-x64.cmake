# macOS x86-64 with Zig's clang (tools/install-deps.sh macos): it brings the macOS C library
# headers and the system library's link stubs, and builds libc++ for the target, which is linked
# into the program. Nothing built here runs here.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(zig_program /var/cache/vantrel/zig-0.11.0/zig)
if(NOT EXISTS ${zig_program})
  message(FATAL_ERROR "No Zig at ${zig_program}: run tools/install-deps.sh macos")
endif()
# The lowest macOS that this Zig builds for.
set(zig_target x86_64-macos.11.7.1)
# Zig's caches (libc++ among them) stay in the build tree.
set(zig ${CMAKE_CURRENT_LIST_DIR}/zig.sh ${CMAKE_BINARY_DIR}/_deps/zig-cache ${zig_program})
set(CMAKE_C_COMPILER ${zig} cc -target ${zig_target})
set(CMAKE_CXX_COMPILER ${zig} c++ -target ${zig_target})
# Zig's linker needs an archive's symbol table, which GNU ar, unable to read Mach-O objects, does
# not write; LLVM's archiver does.
set(CMAKE_AR /usr/bin/llvm-ar-14 CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/llvm-ranlib-14 CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/zig-rules.cmake)
