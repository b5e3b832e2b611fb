# JsonCpp as a static library built by this build's own compiler from Debian's source package,
# the same version as the system's libjsoncpp-dev: Debian has none for MinGW, and a Linux host
# linked with it starts without binding the shared library's symbols. tools/install-deps.sh
# unpacks the source; nothing of it is kept in the repository.
include(ExternalProject)

set(VANTREL_JSONCPP_SOURCE "/var/cache/vantrel/jsoncpp" CACHE PATH
    "Debian's JsonCpp source, as tools/install-deps.sh unpacks it")
if(NOT EXISTS "${VANTREL_JSONCPP_SOURCE}/CMakeLists.txt")
  message(FATAL_ERROR "No JsonCpp source at ${VANTREL_JSONCPP_SOURCE}: run tools/install-deps.sh")
endif()

set(jsoncpp_prefix ${CMAKE_BINARY_DIR}/_deps/jsoncpp)
set(jsoncpp_library ${jsoncpp_prefix}/lib/${CMAKE_STATIC_LIBRARY_PREFIX}jsoncpp${CMAKE_STATIC_LIBRARY_SUFFIX})
set(jsoncpp_cmake_args
  -DCMAKE_INSTALL_PREFIX=${jsoncpp_prefix}
  -DCMAKE_INSTALL_LIBDIR=lib
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_POSITION_INDEPENDENT_CODE=ON
  -DBUILD_SHARED_LIBS=OFF
  -DBUILD_STATIC_LIBS=ON
  -DBUILD_OBJECT_LIBS=OFF
  -DJSONCPP_WITH_TESTS=OFF
  -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF
  -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF
  -DJSONCPP_WITH_CMAKE_PACKAGE=OFF
)
if(CMAKE_TOOLCHAIN_FILE)
  list(APPEND jsoncpp_cmake_args -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE})
else()
  list(APPEND jsoncpp_cmake_args -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER})
endif()
if(NOT WIN32)
  # Lets the host's link drop the parts of JsonCpp it never calls.
  list(APPEND jsoncpp_cmake_args "-DCMAKE_CXX_FLAGS=-ffunction-sections -fdata-sections")
endif()
ExternalProject_Add(jsoncpp_build
  SOURCE_DIR ${VANTREL_JSONCPP_SOURCE}
  BINARY_DIR ${jsoncpp_prefix}/build
  INSTALL_DIR ${jsoncpp_prefix}
  CMAKE_ARGS ${jsoncpp_cmake_args}
  BUILD_BYPRODUCTS ${jsoncpp_library}
  UPDATE_COMMAND ""
)

file(MAKE_DIRECTORY ${jsoncpp_prefix}/include)
add_library(jsoncpp_static_build INTERFACE)
target_include_directories(jsoncpp_static_build SYSTEM INTERFACE ${jsoncpp_prefix}/include)
target_link_libraries(jsoncpp_static_build INTERFACE ${jsoncpp_library})
add_dependencies(jsoncpp_static_build jsoncpp_build)
add_library(Vantrel::JsonCpp ALIAS jsoncpp_static_build)
