# kest_include_root(TARGET DIR): TARGET's include path is a folder of its own
# in the build tree that holds only DIR, a link to the source folder. A
# library can then include its own folder and those of the libraries it links,
# and nothing else: a layer that reaches past its dependencies does not
# compile.
function(kest_include_root target dir)
  set(_root ${CMAKE_BINARY_DIR}/include_roots/${target})
  get_filename_component(_parent ${_root}/${dir} DIRECTORY)
  file(MAKE_DIRECTORY ${_parent})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${dir} ${_root}/${dir} SYMBOLIC)
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${_root})
  else()
    target_include_directories(${target} PUBLIC ${_root})
  endif()
endfunction()

# kest_module(NAME DIR [DEPS ...]): a static library of every .cpp in DIR that
# may use DIR and DEPS (the libraries of the layers it stands on), nothing
# else. A folder without sources yet gives an interface library, so that the
# layering can be wired before every layer has code.
function(kest_module name dir)
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(_sources)
    add_library(${name} STATIC ${_sources})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
  kest_include_root(${name} ${dir})
endfunction()

# Google Test. A build that needs a copy compiled with its own flags (the
# sanitizer builds, the Windows cross build) names a googletest source tree in
# KEST_GOOGLETEST_SOURCE_DIR, as their presets do; otherwise the installed
# package is used.
set(KEST_GOOGLETEST_SOURCE_DIR "" CACHE PATH
    "googletest source tree to build with this build's flags; empty: find_package(GTest)")
macro(kest_use_googletest)
  if(NOT TARGET GTest::gtest_main)
    if(KEST_GOOGLETEST_SOURCE_DIR)
      set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
      set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
      set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
      set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
      add_subdirectory(${KEST_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest
                       EXCLUDE_FROM_ALL SYSTEM)
    else()
      find_package(GTest CONFIG REQUIRED)
    endif()
  endif()
endmacro()

# kest_test_folder(FOLDER LIBS...): tests/FOLDER/*_test.cpp become one test
# program kest_FOLDER_tests; *_thread_test.cpp become kest_FOLDER_thread_tests,
# labelled "threads" so the ThreadSanitizer build runs exactly those.
function(kest_test_folder folder)
  file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*_test.cpp)
  file(GLOB _threads CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*_thread_test.cpp)
  file(GLOB _support CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/support/*.cpp)
  set(_plain ${_all})
  if(_threads)
    list(REMOVE_ITEM _plain ${_threads})
  endif()
  if(_plain AND NOT KEST_THREAD_TESTS_ONLY)
    add_executable(kest_${folder}_tests ${_plain} ${_support})
    target_link_libraries(kest_${folder}_tests PRIVATE ${ARGN} GTest::gtest_main GTest::gmock)
    target_include_directories(kest_${folder}_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    add_test(NAME ${folder} COMMAND kest_${folder}_tests --gtest_brief=1)
    set_tests_properties(${folder} PROPERTIES LABELS "unit")
  endif()
  if(_threads)
    add_executable(kest_${folder}_thread_tests ${_threads} ${_support})
    target_link_libraries(kest_${folder}_thread_tests PRIVATE ${ARGN} GTest::gtest_main GTest::gmock)
    target_include_directories(kest_${folder}_thread_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    add_test(NAME ${folder}_threads COMMAND kest_${folder}_thread_tests --gtest_brief=1)
    set_tests_properties(${folder}_threads PROPERTIES LABELS "threads")
  endif()
endfunction()
