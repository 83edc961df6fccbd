# The engine's build helpers: its parts, their header targets and its tests.

# The repository's folder, for tests that read files of the source tree.
get_filename_component(_sonovar_repo "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set_property(GLOBAL PROPERTY SONOVAR_REPO_DIR "${_sonovar_repo}")

# sonovar_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# Builds a GoogleTest executable and registers each of its tests with CTest,
# one process per test, so that tests needing a fresh engine get one. With
# SONOVAR_TESTS off the program is only declared, outside the default build
# and without GoogleTest, so that its folder may still set its properties.
function(sonovar_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT SONOVAR_TESTS)
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS})
    return()
  endif()
  get_property(repo GLOBAL PROPERTY SONOVAR_REPO_DIR)
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE SONOVAR_SOURCE_DIR="${repo}")
  set(labels unit)
  if(T_LABELS)
    set(labels ${T_LABELS})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 TEST_PREFIX "${name}."
    PROPERTIES TIMEOUT 300 LABELS "${labels}")
endfunction()

# sonovar_part(<name> <sources...>): an object library that becomes part of
# the one engine library `sonovar`. Its folder links the header targets
# (<part>_api) of what it uses. Position-independent, so that a host can link
# the library into a shared object (a plug-in). Hidden by default: the
# installed library exports only what sonovar_api.h marks SONOVAR_API.
function(sonovar_part name)
  add_library(${name} OBJECT ${ARGN})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  # GCC's unique binding (of the static variables of inline code) is one that
  # the installed archive's partial link cannot make local; weak it can.
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-fno-gnu-unique>)
  target_compile_features(${name} PRIVATE cxx_std_17)
  set_property(GLOBAL APPEND PROPERTY SONOVAR_PARTS ${name})
endfunction()

# sonovar_api(<name> <folders...>): a header target, the include folders a
# part offers to the parts and programs that use it.
function(sonovar_api name)
  add_library(${name} INTERFACE)
  target_include_directories(${name} INTERFACE ${ARGN})
  set_property(GLOBAL APPEND PROPERTY SONOVAR_APIS ${name})
endfunction()

# sonovar_leave_out_test_helpers(<folder>): with the tests off, the helper
# programs and libraries that folders define beside their parts are left out
# of the default build (recursively); the library and its parts stay.
function(sonovar_leave_out_test_helpers dir)
  get_property(parts GLOBAL PROPERTY SONOVAR_PARTS)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT t IN_LIST parts AND NOT t STREQUAL "sonovar" AND NOT type STREQUAL "INTERFACE_LIBRARY")
      set_target_properties(${t} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    sonovar_leave_out_test_helpers(${sub})
  endforeach()
endfunction()

# sonovar_inst_family(<part> USES <api targets...> [EXCLUDE <folders...>])
# An instrument family folder holding one folder per instrument: every
# <NAME>/*.cpp becomes part of <part>, every <NAME> folder is an include
# folder of <part>_api, and every <NAME>/tests/*_test.cpp is a test program
# named <part>_<NAME>_<file>. A family with no instrument yet builds nothing.
function(sonovar_inst_family part)
  cmake_parse_arguments(F "" "" "USES;EXCLUDE" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${dir}/*)
  set(sources)
  set(includes)
  set(tests)
  foreach(child ${children})
    get_filename_component(leaf ${child} NAME)
    if(NOT IS_DIRECTORY ${child} OR leaf IN_LIST F_EXCLUDE)
      continue()
    endif()
    file(GLOB s CONFIGURE_DEPENDS ${child}/*.cpp)
    file(GLOB t CONFIGURE_DEPENDS ${child}/tests/*_test.cpp)
    list(APPEND sources ${s})
    list(APPEND includes ${child})
    foreach(tf ${t})
      list(APPEND tests "${leaf}|${tf}")
    endforeach()
  endforeach()
  if(NOT sources)
    return()
  endif()
  sonovar_part(${part} ${sources})
  sonovar_api(${part}_api ${includes})
  target_link_libraries(${part}_api INTERFACE ${F_USES})
  target_link_libraries(${part} PUBLIC ${part}_api)
  foreach(entry ${tests})
    string(REPLACE "|" ";" pair "${entry}")
    list(GET pair 0 leaf)
    list(GET pair 1 tf)
    get_filename_component(n ${tf} NAME_WE)
    sonovar_test(${part}_${leaf}_${n} SOURCES ${tf} LIBS sonovar sonovar_test_fixtures)
    target_include_directories(${part}_${leaf}_${n} PRIVATE ${_sonovar_repo}/engine/insts/base/tests)
  endforeach()
endfunction()
