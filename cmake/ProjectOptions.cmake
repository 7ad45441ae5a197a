# Two interface targets that every project target links PRIVATE: options (language level,
# sanitizers) and warnings. Third-party headers are included as SYSTEM so their warnings stay out.
option(VANTREL_WERROR "Treat compiler warnings as errors" OFF)
set(VANTREL_SANITIZE "" CACHE STRING "Sanitizer build: empty, 'address' (ASan with UBSan) or 'thread'")
set_property(CACHE VANTREL_SANITIZE PROPERTY STRINGS "" address thread)

add_library(vantrel_options INTERFACE)
target_compile_features(vantrel_options INTERFACE cxx_std_20)
if(VANTREL_SANITIZE STREQUAL "address")
  target_compile_options(vantrel_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                   -fno-sanitize-recover=undefined)
  target_link_options(vantrel_options INTERFACE -fsanitize=address,undefined)
elseif(VANTREL_SANITIZE STREQUAL "thread")
  target_compile_options(vantrel_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(vantrel_options INTERFACE -fsanitize=thread)
elseif(NOT VANTREL_SANITIZE STREQUAL "")
  message(FATAL_ERROR "Unknown VANTREL_SANITIZE value: ${VANTREL_SANITIZE}")
endif()

# Debian's hardening of compiled programs, as dpkg-buildflags gives it with every feature on:
# fortified string and memory functions, the stack protector, read-only relocations bound at
# start (bindnow). Only those flags are taken: the build type still chooses the optimisation and
# the debug information, and source paths stay as they are. Sanitizer builds go without it (the
# sanitizers bring their own checked functions), and so does a Debug build, since fortifying
# needs an optimised one.
option(VANTREL_HARDENING "Build with Debian's hardening flags (dpkg-buildflags)" ON)
find_program(VANTREL_DPKG_BUILDFLAGS dpkg-buildflags)
if(VANTREL_HARDENING AND VANTREL_SANITIZE STREQUAL "" AND VANTREL_DPKG_BUILDFLAGS)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${VANTREL_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(g|O)|prefix-map=")
    set(hardening_${kind} ${flags})
  endforeach()
  set(optimised $<NOT:$<CONFIG:Debug>>)
  target_compile_options(vantrel_options INTERFACE
    "$<${optimised}:${hardening_CPPFLAGS};${hardening_CXXFLAGS}>")
  target_link_options(vantrel_options INTERFACE ${hardening_LDFLAGS})
endif()

# The warnings every build of ours compiles with (scripts/test.sh makes them errors in every stage),
# beyond -Wall -Wextra: shadowed names, classes with virtual functions but not a virtual
# destructor, C casts, hidden or unmarked overrides, casts that drop const, format strings, silent
# fall-through, stray semicolons, 0 as a null pointer, redeclarations, functions with external
# linkage but no declaration (two test files' helpers of one name would clash), and in GCC
# conditions or branches that repeat. (-Wconversion finds no fault in this code and many casts
# that would only hide its intent, so it is not on.)
add_library(vantrel_warnings INTERFACE)
target_compile_options(vantrel_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow
  -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual -Wsuggest-override -Wcast-qual
  -Wformat=2 -Wimplicit-fallthrough -Wextra-semi -Wzero-as-null-pointer-constant
  -Wredundant-decls -Wmissing-declarations
  $<$<CXX_COMPILER_ID:GNU>:-Wduplicated-cond -Wduplicated-branches>
  $<$<BOOL:${VANTREL_WERROR}>:-Werror>)
# Under the sanitizers GCC warns falsely that the standard library's own std::function and regex
# members "may be used uninitialized".
if(NOT VANTREL_SANITIZE STREQUAL "")
  target_compile_options(vantrel_warnings INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
endif()
# GCC warns under ThreadSanitizer of every atomic_thread_fence, which asio's headers use and TSan
# does not model; TSan still sees the atomics and locks around them.
if(VANTREL_SANITIZE STREQUAL "thread")
  target_compile_options(vantrel_warnings INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-tsan>)
endif()

# The layers are enforced by the build: includes read "game_data/world.h", but no target sees the
# repository root. Each folder's headers are reached through a directory of the build tree of
# their own (include/<folder>/), which holds links to that folder's headers only (not those of
# its subfolders, which are targets of their own), under the folder's path. A library publishes
# its folder's directory, so a target sees its own headers and those of what it links, and an
# include of anything else (a layer above, a layer beside, a library's private dependency) does
# not compile. tests/layers checks that it stays so.
#   vantrel_folder_headers(folder out_var): lays out the directory of `folder` (relative to the
#   repository root) and puts its path into out_var.
function(vantrel_folder_headers folder out_var)
  string(REPLACE "/" "." stage_name ${folder})
  set(stage ${PROJECT_BINARY_DIR}/include/${stage_name})
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/${folder}
       ${PROJECT_SOURCE_DIR}/${folder}/*.h)
  # Laid out anew at every configure, so that a removed header is gone from it too. The links'
  # targets keep their times, so nothing recompiles for this.
  file(REMOVE_RECURSE ${stage})
  file(MAKE_DIRECTORY ${stage}/${folder})
  foreach(header IN LISTS headers)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder}/${header} ${stage}/${folder}/${header} SYMBOLIC)
  endforeach()
  set(${out_var} ${stage} PARENT_SCOPE)
endfunction()

# Gives a target (a program, a test, a fuzz target) the headers of another folder whose sources it
# compiles itself.
function(vantrel_sees_folder target folder)
  vantrel_folder_headers(${folder} stage)
  target_include_directories(${target} PRIVATE ${stage})
endfunction()

# Every project library: links the two interface targets and publishes the headers of its folder.
function(vantrel_library name)
  add_library(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE vantrel_options vantrel_warnings)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  vantrel_folder_headers(${folder} stage)
  target_include_directories(${name} PUBLIC ${stage})
endfunction()

# Fuzzing builds (clang only): every project target gets libFuzzer's coverage instrumentation,
# so that the fuzz targets (linked with -fsanitize=fuzzer themselves) are guided through the code
# they exercise, not just through their own few lines.
if(VANTREL_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VANTREL_BUILD_FUZZ needs clang: CC=clang-14 CXX=clang++-14")
  endif()
  target_compile_options(vantrel_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# Adds every subfolder of the current folder that has a CMakeLists.txt, in name order, except the
# ones named; a new group of targets then needs no edit in its parent.
function(vantrel_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(NOT child IN_LIST ARGN AND IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Puts a program into `directory` and makes that directory a portable layout (an assets/ folder
# beside the program, util/paths.h), so that its config.yaml and logs stay there instead of going
# into the user's home. Test and benchmark programs all run this way.
function(vantrel_portable_output target directory)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${directory})
  file(MAKE_DIRECTORY ${directory}/assets)
endfunction()

# Installs a program into bin/ and lists it among the installed programs, each of which gets a
# manual page (packaging/Packaging.cmake).
function(vantrel_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set_property(GLOBAL APPEND PROPERTY VANTREL_INSTALLED_PROGRAMS ${target})
endfunction()
