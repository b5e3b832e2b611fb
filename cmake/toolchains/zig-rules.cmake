# Read after CMake's rules for Apple's clang: Zig's linker has no -v, which CMake's look at the
# compiler would pass it.
set(CMAKE_C_VERBOSE_FLAG "-v")
set(CMAKE_CXX_VERBOSE_FLAG "-v")
