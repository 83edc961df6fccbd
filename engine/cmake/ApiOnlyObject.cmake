# Joins a static library into one relocatable object whose only global
# symbols are the ones listed in a file, so that a host linking it meets
# none of the engine's own names. Run as a script:
#   cmake -DCXX=... -DOBJCOPY=... -DARCHIVE=lib.a -DSYMBOLS=names.txt
#         -DOUTPUT=out.o [-DLTO=ON] -P ApiOnlyObject.cmake
# LTO=ON is for objects that hold GCC's link-time intermediate code: the
# code is generated while joining, so the object holds machine code whose
# symbols objcopy can make local. Left as intermediate code, it would be
# compiled again in the host's link with every name global. Without unique
# globals (-fno-gnu-unique), whose binding objcopy cannot make local, the
# constant tables of the engine's classes are local like the rest.
foreach(v CXX OBJCOPY ARCHIVE SYMBOLS OUTPUT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "ApiOnlyObject.cmake: ${v} is not set")
  endif()
endforeach()
set(lto_flags "")
if(LTO)
  set(lto_flags -flto=auto -flinker-output=nolto-rel -fno-gnu-unique)
endif()
execute_process(
  COMMAND ${CXX} -r -nostdlib ${lto_flags} -o ${OUTPUT}
          -Wl,--whole-archive ${ARCHIVE} -Wl,--no-whole-archive
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Joining ${ARCHIVE} into ${OUTPUT} failed: ${status}")
endif()
execute_process(
  COMMAND ${OBJCOPY} --localize-hidden --keep-global-symbols=${SYMBOLS} ${OUTPUT}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "Hiding the internal symbols of ${OUTPUT} failed: ${status}")
endif()
