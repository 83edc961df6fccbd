# sonovar_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# Builds a GoogleTest executable and registers each of its tests with CTest,
# one process per test, so that tests needing a fresh engine get one.
function(sonovar_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE SONOVAR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set(labels unit)
  if(T_LABELS)
    set(labels ${T_LABELS})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 TEST_PREFIX "${name}."
    PROPERTIES TIMEOUT 300 LABELS "${labels}")
endfunction()

# sonovar_part(<name> <sources...>): an object library that becomes part of
# the one engine library `sonovar`. Its folder links the header targets
# (<part>_api) of what it uses.
function(sonovar_part name)
  add_library(${name} OBJECT ${ARGN})
  set_property(GLOBAL APPEND PROPERTY SONOVAR_PARTS ${name})
endfunction()

# sonovar_api(<name> <folders...>): a header target, the include folders a
# part offers to the parts and programs that use it.
function(sonovar_api name)
  add_library(${name} INTERFACE)
  target_include_directories(${name} INTERFACE ${ARGN})
  set_property(GLOBAL APPEND PROPERTY SONOVAR_APIS ${name})
endfunction()
