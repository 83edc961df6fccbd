# Installs the library and its public header under the prefix, with a CMake
# package (find_package(Sonovar) gives Sonovar::sonovar) and a pkg-config file
# (sonovar.pc). Both are relocatable: they find the prefix from where they lie.
include(CMakePackageConfigHelpers)

set(sonovar_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Sonovar)

# The installed archive defines the functions sonovar_api.h declares and no
# other global symbol, so that a host with its own `die`, `reverb` or `SR`
# links with it. The engine's objects are linked into one relocatable object
# whose other symbols are then made local; the build's own programs keep
# linking `sonovar`, whose internals the tests reach.
set(sonovar_api_header ${CMAKE_CURRENT_SOURCE_DIR}/include/sonovar_api.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sonovar_api_header})
file(STRINGS ${sonovar_api_header} api_lines REGEX "^SONOVAR_API ")
set(api_symbols "")
foreach(line ${api_lines})
  string(REGEX MATCH "([A-Za-z_][A-Za-z0-9_]*)\\(" name "${line}")
  string(APPEND api_symbols "${CMAKE_MATCH_1}\n")
endforeach()
set(dist_dir ${CMAKE_CURRENT_BINARY_DIR}/dist)
file(WRITE ${dist_dir}/sonovar_api.syms "${api_symbols}")
set(dist_object ${dist_dir}/sonovar_api_only.o)
# Link-time optimization leaves intermediate code in the objects. GCC can
# generate the machine code while the objects are joined; with another
# compiler the parts are built without it, since the symbols of
# intermediate code cannot be made local.
string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
set(engine_lto OFF)
foreach(p ${parts})
  foreach(prop INTERPROCEDURAL_OPTIMIZATION INTERPROCEDURAL_OPTIMIZATION_${build_type})
    get_target_property(ipo ${p} ${prop})
    if(ipo)
      set(engine_lto ON)
    endif()
  endforeach()
endforeach()
if(engine_lto AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(STATUS "Interprocedural optimization is off for the engine's parts: "
    "the installed archive hides the engine's own names, which ${CMAKE_CXX_COMPILER_ID} "
    "objects built for link-time optimization do not allow")
  foreach(p ${parts})
    set_target_properties(${p} PROPERTIES INTERPROCEDURAL_OPTIMIZATION OFF
      INTERPROCEDURAL_OPTIMIZATION_${build_type} OFF)
  endforeach()
  set(engine_lto OFF)
endif()
add_custom_command(OUTPUT ${dist_object}
  COMMAND ${CMAKE_COMMAND} -DCXX=${CMAKE_CXX_COMPILER} -DOBJCOPY=${CMAKE_OBJCOPY}
          -DARCHIVE=$<TARGET_FILE:sonovar> -DSYMBOLS=${dist_dir}/sonovar_api.syms
          -DOUTPUT=${dist_object} -DLTO=${engine_lto}
          -P ${CMAKE_CURRENT_LIST_DIR}/ApiOnlyObject.cmake
  DEPENDS sonovar ${dist_dir}/sonovar_api.syms ${CMAKE_CURRENT_LIST_DIR}/ApiOnlyObject.cmake
  COMMENT "Linking the engine into one object that exports only its interface"
  VERBATIM)
# A C++ unit of its own, empty, so that the CMake package says the library
# is C++ and a C host linking it gets the C++ run-time.
file(WRITE ${dist_dir}/sonovar_dist.cpp "// The engine's code is in sonovar_api_only.o.\n")
add_library(sonovar_dist STATIC ${dist_object} ${dist_dir}/sonovar_dist.cpp)
set_target_properties(sonovar_dist PROPERTIES OUTPUT_NAME sonovar EXPORT_NAME sonovar
  ARCHIVE_OUTPUT_DIRECTORY ${dist_dir} LINKER_LANGUAGE CXX)
target_include_directories(sonovar_dist INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_libraries(sonovar_dist INTERFACE Threads::Threads m ${CMAKE_DL_LIBS})

install(TARGETS sonovar_dist EXPORT SonovarTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/include/sonovar_api.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT SonovarTargets NAMESPACE Sonovar:: DESTINATION ${sonovar_cmake_dir})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/SonovarConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/SonovarConfig.cmake
  INSTALL_DESTINATION ${sonovar_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/SonovarConfigVersion.cmake
  VERSION ${SONOVAR_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/SonovarConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/SonovarConfigVersion.cmake
  DESTINATION ${sonovar_cmake_dir})

# pkg-config: the library is static, so a C program links the C++ run-time
# and the system libraries the engine uses as well.
set(sonovar_pc_libs "-lsonovar")
foreach(lib ${CMAKE_CXX_IMPLICIT_LINK_LIBRARIES})
  if(NOT lib IN_LIST CMAKE_C_IMPLICIT_LINK_LIBRARIES)
    string(APPEND sonovar_pc_libs " -l${lib}")
  endif()
endforeach()
if(NOT sonovar_pc_libs MATCHES " -lm( |$)")
  string(APPEND sonovar_pc_libs " -lm")
endif()
if(CMAKE_DL_LIBS)
  string(APPEND sonovar_pc_libs " -l${CMAKE_DL_LIBS}")
endif()
# The engine runs threads: -pthread, to compile and to link, whether or not
# the C library holds the thread functions itself.
set(sonovar_pc_cflags "")
if(CMAKE_USE_PTHREADS_INIT)
  string(APPEND sonovar_pc_libs " -pthread")
  set(sonovar_pc_cflags " -pthread")
endif()
set(sonovar_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(sonovar_pc_prefix "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH rel /prefix/${sonovar_pc_dir} /prefix)
  string(REGEX REPLACE "/$" "" rel "${rel}")
  set(sonovar_pc_prefix "\${pcfiledir}/${rel}")
endif()
foreach(d LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${d}}")
    set(sonovar_pc_${d} "${CMAKE_INSTALL_${d}}")
  else()
    set(sonovar_pc_${d} "\${prefix}/${CMAKE_INSTALL_${d}}")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/sonovar.pc.in ${CMAKE_CURRENT_BINARY_DIR}/sonovar.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/sonovar.pc DESTINATION ${sonovar_pc_dir})
