# Installs the library and its public header under the prefix, with a CMake
# package (find_package(Sonovar) gives Sonovar::sonovar) and a pkg-config file
# (sonovar.pc). Both are relocatable: they find the prefix from where they lie.
include(CMakePackageConfigHelpers)

set(sonovar_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Sonovar)

install(TARGETS sonovar EXPORT SonovarTargets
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
if(CMAKE_THREAD_LIBS_INIT)
  string(APPEND sonovar_pc_libs " ${CMAKE_THREAD_LIBS_INIT}")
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
