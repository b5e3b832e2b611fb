# The cross compilers take Boost's headers from Debian's libboost-dev through a folder that holds
# only a link named boost: adding the whole system include folder would put the build machine's
# C library headers before the target's.
set(boost_link_dir ${CMAKE_BINARY_DIR}/_deps/boost-include)
file(MAKE_DIRECTORY ${boost_link_dir})
file(CREATE_LINK /usr/include/boost ${boost_link_dir}/boost SYMBOLIC)
if(NOT EXISTS ${boost_link_dir}/boost/version.hpp)
  message(FATAL_ERROR "No Boost headers in /usr/include/boost: run tools/install-deps.sh")
endif()
add_library(boost_headers_cross INTERFACE)
target_include_directories(boost_headers_cross SYSTEM INTERFACE ${boost_link_dir})
add_library(Boost::headers ALIAS boost_headers_cross)
