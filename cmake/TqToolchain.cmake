# Compiler settings shared by every target: C++20, warnings, sanitizers,
# ccache, unity batches and the linker.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
endif()

option(TQ_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TQ_WERROR "Treat warnings as errors" ON)

find_program(TQ_CCACHE ccache)
if(TQ_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${TQ_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${TQ_CCACHE})
endif()

add_compile_options(-Wall -Wextra)
if(TQ_WERROR)
  add_compile_options(-Werror)
endif()

# Unity builds (CMAKE_UNITY_BUILD, on in every build of the
# Makefile) compile a target's sources in batches of sixteen, one translation
# unit each (against eight: the optimised build 15 % and the test build 9 %
# less time): names in anonymous namespaces and file-level statics must then
# differ across the sources of one target, and a `using namespace` at file
# scope reaches the sources after it in the batch. Every library and test
# executable builds so (the few exceptions: tests/CMakeLists.txt). GCC would
# also report every class of ours with a member whose type sits in an
# anonymous namespace of the same source, which is sound outside a header.
# No precompiled headers: a batch already reads its headers once, and with
# at most a few batches per target, building the header cost more than it
# saved (with them the optimised build took a sixth more processor time).
if(NOT DEFINED CMAKE_UNITY_BUILD_BATCH_SIZE)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
endif()
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-subobject-linkage)
endif()

# lld links the large sanitized test executables several times faster than
# the default linker.
find_program(TQ_LLD ld.lld)
if(TQ_LLD)
  add_link_options(-fuse-ld=lld)
endif()
# GCC 12's optimiser reports out-of-bounds copies inside libstdc++'s own
# inline string and vector code that cannot happen (its known false
# positives). A Debug build (unoptimised) keeps these warnings on.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_options(-Wno-stringop-overflow -Wno-stringop-overread -Wno-restrict -Wno-array-bounds)
endif()

# The Makefile's test build: clang with the sanitizers. It also builds the
# libFuzzer targets (tests/fuzz, `make fuzz`): the libraries whose input they
# fuzz carry the fuzzer's coverage instrumentation there (`tq_fuzz_coverage`),
# so the fuzz targets link the objects the tests run instead of a build of
# their own. In a test process, without libFuzzer, the instrumentation's
# hooks are the sanitizer runtime's empty ones.
if(TQ_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(TQ_CLANG_SANITIZERS ON)
else()
  set(TQ_CLANG_SANITIZERS OFF)
endif()
function(tq_fuzz_coverage target)
  if(TQ_CLANG_SANITIZERS)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# The test build runs under AddressSanitizer and UndefinedBehaviorSanitizer.
# The sanitizers give every string literal and check site a descriptor that
# points elsewhere: a position-independent test executable carries about five
# million relocations, which the loader applies at every start (a third of a
# second of processor time, and the tests start some two thousand processes,
# dev servers and clients included). Fixed-address executables need none;
# the objects stay position-independent, so the shared libraries are unchanged.
if(TQ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()

# Boost.Asio is compiled once, in TqPlatform, and exported from it.
add_compile_definitions(BOOST_ASIO_SEPARATE_COMPILATION BOOST_ASIO_DYN_LINK BOOST_ASIO_NO_DEPRECATED)

# A shared library of ours: hidden visibility, exported interface only.
function(tq_shared_library target)
  add_library(${target} SHARED ${ARGN})
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
endfunction()
