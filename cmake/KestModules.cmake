# kest_module(NAME DIR [DEPS ...]): a static library of every .cpp in DIR.
# A folder without sources yet gives an interface library, so that the
# layering can be wired before every layer has code.
function(kest_module name dir)
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(_sources)
    add_library(${name} STATIC ${_sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# Google Test from Debian's source package, built with our flags, so the
# sanitizer builds and the Windows cross build get a matching copy.
macro(kest_use_googletest)
  if(NOT TARGET gtest)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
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
