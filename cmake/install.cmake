# What `cmake --install` puts under its prefix: libmorvel.so (with its SONAME
# and version), the two headers, morvel.pc, the CMake package that gives
# morvel::morvel, the morvel tool with its manual pages and bash completion,
# and (where MORVEL_PYTHON_INSTALL_DIR names a site folder) the Python
# package. Everything is found relative to where
# it lies, so the prefix may be chosen at install time.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(MORVEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/morvel)

# The components are the Debian packages' (cmake/debian.cmake): runtime
# (the shared library), dev, tools and python.
install(TARGETS morvel EXPORT morvelTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(FILES ${CMAKE_SOURCE_DIR}/include/libmorvel.h ${CMAKE_SOURCE_DIR}/include/morvel.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(EXPORT morvelTargets NAMESPACE morvel:: DESTINATION ${MORVEL_CMAKE_DIR} COMPONENT dev)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/morvelConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/morvelConfig.cmake INSTALL_DESTINATION ${MORVEL_CMAKE_DIR})
# The C interface keeps its functions within a major version.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/morvelConfigVersion.cmake VERSION ${PROJECT_VERSION}
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/morvelConfig.cmake ${CMAKE_BINARY_DIR}/morvelConfigVersion.cmake
        DESTINATION ${MORVEL_CMAKE_DIR} COMPONENT dev)

file(RELATIVE_PATH MORVEL_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" MORVEL_PC_TO_PREFIX "${MORVEL_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/morvel.pc.in ${CMAKE_BINARY_DIR}/morvel.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/morvel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

if(TARGET morvel_tool)
  install(TARGETS morvel_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  install(DIRECTORY ${MORVEL_MANUAL_DIR}/man1 DESTINATION ${CMAKE_INSTALL_MANDIR} COMPONENT tools)
  install(FILES ${MORVEL_MANUAL_DIR}/completion/morvel DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          COMPONENT tools)
endif()
