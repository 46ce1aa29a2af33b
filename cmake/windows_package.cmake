# The package for Windows hosts, build/win32/package/: the DLL, its header and
# export list, an import library for MinGW (GNU dlltool) and one for MSVC
# (lld-link), and a README. The DLL's own import library in the build folder
# is the dlltool one too: the one the MinGW linker writes carries the decorated
# names with a second underscore and links nothing.
find_program(MORVEL_DLLTOOL NAMES ${MINGW_PREFIX}-dlltool REQUIRED)
find_program(MORVEL_LLD_LINK NAMES lld-link lld-link-14 REQUIRED)
find_program(MORVEL_CLANG NAMES clang clang-14 REQUIRED)
# MinGW's import library of kernel32, which lld-link reads as well.
find_library(MORVEL_KERNEL32 NAMES libkernel32.a kernel32 REQUIRED)

set(MORVEL_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
set(MORVEL_DLLTOOL_DEF ${CMAKE_BINARY_DIR}/morvel-dlltool.def)
morvel_write_dlltool_def(${MORVEL_DEF} ${MORVEL_DLLTOOL_DEF})
add_custom_command(
  TARGET morvel POST_BUILD
  COMMAND ${MORVEL_DLLTOOL} -m i386 -d ${MORVEL_DLLTOOL_DEF} -D morvel.dll -l $<TARGET_LINKER_FILE:morvel>
  VERBATIM)

set(MORVEL_PACKAGE_FILES ${MORVEL_PACKAGE_DIR}/morvel.dll ${MORVEL_PACKAGE_DIR}/morvel.h
                         ${MORVEL_PACKAGE_DIR}/morvel.def ${MORVEL_PACKAGE_DIR}/libmorvel.dll.a
                         ${MORVEL_PACKAGE_DIR}/morvel.lib ${MORVEL_PACKAGE_DIR}/README.txt)
add_custom_command(
  OUTPUT ${MORVEL_PACKAGE_FILES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MORVEL_PACKAGE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:morvel> $<TARGET_LINKER_FILE:morvel> ${MORVEL_DEF}
          ${CMAKE_SOURCE_DIR}/include/morvel.h ${MORVEL_PACKAGE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/windows-README.txt ${MORVEL_PACKAGE_DIR}/README.txt
  # Given a definition file and no objects, lld-link writes the import library only.
  COMMAND ${MORVEL_LLD_LINK} /nologo /machine:x86 /def:${MORVEL_DEF} /out:${MORVEL_PACKAGE_DIR}/morvel.lib
  DEPENDS morvel ${MORVEL_DEF} ${CMAKE_SOURCE_DIR}/include/morvel.h ${CMAKE_SOURCE_DIR}/packaging/windows-README.txt
  COMMENT "Packaging morvel.dll for Windows hosts"
  VERBATIM)
add_custom_target(morvel_package ALL DEPENDS ${MORVEL_PACKAGE_FILES})

# The host program against each import library: MinGW's gcc through
# libmorvel.dll.a and through morvel.lib, and a compiler of the MSVC ABI
# (clang for i686-pc-windows-msvc, no C runtime) linked by lld-link through
# morvel.lib. Their tests run them under Wine beside morvel.dll.
set(MORVEL_HOST_SOURCE ${CMAKE_SOURCE_DIR}/examples/windows_host.c)
foreach(lib libmorvel.dll.a morvel.lib)
  string(REGEX REPLACE "[^a-z]" "_" suffix ${lib})
  add_executable(morvel_host_${suffix} ${MORVEL_HOST_SOURCE})
  target_include_directories(morvel_host_${suffix} PRIVATE ${MORVEL_PACKAGE_DIR})
  target_link_libraries(morvel_host_${suffix} PRIVATE ${MORVEL_PACKAGE_DIR}/${lib})
  add_dependencies(morvel_host_${suffix} morvel_package)
  set_property(TARGET morvel_host_${suffix} APPEND PROPERTY LINK_DEPENDS ${MORVEL_PACKAGE_DIR}/${lib})
endforeach()

set(MORVEL_MSVC_HOST ${CMAKE_BINARY_DIR}/morvel_host_msvc.exe)
add_custom_command(
  OUTPUT ${MORVEL_MSVC_HOST}
  COMMAND ${MORVEL_CLANG} --target=i686-pc-windows-msvc -ffreestanding -fno-builtin -O1 -Wall -Werror
          -DMORVEL_HOST_NO_CRT -I${MORVEL_PACKAGE_DIR} -c ${MORVEL_HOST_SOURCE} -o ${CMAKE_BINARY_DIR}/morvel_host_msvc.obj
  COMMAND ${MORVEL_LLD_LINK} /nologo /machine:x86 /safeseh:no /subsystem:console /entry:mainCRTStartup /nodefaultlib
          /out:${MORVEL_MSVC_HOST} ${CMAKE_BINARY_DIR}/morvel_host_msvc.obj ${MORVEL_PACKAGE_DIR}/morvel.lib
          ${MORVEL_KERNEL32}
  DEPENDS ${MORVEL_HOST_SOURCE} ${MORVEL_PACKAGE_FILES}
  COMMENT "Linking the MSVC-ABI host against morvel.lib"
  VERBATIM)
add_custom_target(morvel_host_msvc ALL DEPENDS ${MORVEL_MSVC_HOST})
