# The Debian packages of the native build, made by `cpack -G DEB` in the
# build folder (CPack's DEB generator), one for each install component:
#   libmorvel0      runtime  the shared library (SONAME libmorvel.so.0)
#   libmorvel-dev   dev      headers, morvel.pc, the CMake package, the .so link
#   morvel-tools    tools    the tool, its manual pages and bash completion
#   python3-morvel  python   the Python package, for Debian's python3
# Each carries a copyright file and a changelog; dpkg-shlibdeps works out
# what they need of other packages, and libmorvel0's shlibs file tells the
# packages built against it.
set(MORVEL_DEB_MAINTAINER "morvel maintainers <maintainers@morvel.invalid>" CACHE STRING
    "the Maintainer of the Debian packages, and of their changelog entry")
set(MORVEL_DEB_VERSION ${PROJECT_VERSION})
string(TIMESTAMP MORVEL_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(MORVEL_DEB_DIR ${CMAKE_BINARY_DIR}/debian)
configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/changelog.in ${MORVEL_DEB_DIR}/changelog @ONLY)
execute_process(COMMAND gzip -9n -c ${MORVEL_DEB_DIR}/changelog OUTPUT_FILE ${MORVEL_DEB_DIR}/changelog.gz
                COMMAND_ERROR_IS_FATAL ANY)

set(MORVEL_DEB_PACKAGES runtime:libmorvel0 dev:libmorvel-dev python:python3-morvel)
if(TARGET morvel_tool)
  list(APPEND MORVEL_DEB_PACKAGES tools:morvel-tools)
endif()
set(CPACK_COMPONENTS_ALL)
foreach(entry IN LISTS MORVEL_DEB_PACKAGES)
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 component)
  list(GET entry 1 package)
  string(TOUPPER ${component} COMPONENT)
  list(APPEND CPACK_COMPONENTS_ALL ${component})
  set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME ${package})
  # Only in the packages: a plain `cmake --install` leaves them out.
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${MORVEL_DEB_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_PACKAGE_NAME morvel)
set(CPACK_PACKAGE_VENDOR "the morvel authors")
set(CPACK_PACKAGE_CONTACT ${MORVEL_DEB_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${MORVEL_DEB_VERSION})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# ldconfig by trigger, as Debian's libraries do (CPack's own scripts call it
# too, which does no harm).
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/debian/libmorvel0/triggers)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
# Byte-compiled at install and cleaned at removal, as dh_python3 does.
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/debian/python3-morvel/postinst
                                              ${CMAKE_SOURCE_DIR}/packaging/debian/python3-morvel/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libmorvel0 (= ${MORVEL_DEB_VERSION})")
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${MORVEL_PYTHON_VERSION}), python3 (<< ${MORVEL_PYTHON_NEXT_VERSION}), python3-numpy")

set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "decoder and encoder of wavelet-coded video fields (shared library)
libmorvel decodes the video fields of a hardware wavelet codec (42 subbands,
Huffman-coded coefficients, CDF 9/7 synthesis, BT.601 colour) into RGB
pictures or Y, U and V planes, encodes pictures into such fields at a quality
or a target rate, reads the records of the codec's recording files and
converts G.711 mu-law audio.
.
This package holds the shared library libmorvel.so.0.")
set(CPACK_COMPONENT_DEV_DESCRIPTION
    "decoder and encoder of wavelet-coded video fields (development files)
libmorvel decodes the video fields of a hardware wavelet codec into RGB
pictures or Y, U and V planes and encodes pictures into such fields.
.
This package holds the C headers libmorvel.h and morvel.h, the pkg-config
file morvel.pc and the CMake package (find_package(morvel), morvel::morvel).")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
    "decoder and encoder of wavelet-coded video fields (command-line tool)
The morvel tool decodes field files into PNG, BMP or PPM pictures or into a
YUV4MPEG2 or raw video stream, encodes pictures into field files, converts
G.711 mu-law audio to and from WAV files, and prints the records of recording
files.
.
This package holds the tool, its manual pages and its bash completion.")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION
    "decoder and encoder of wavelet-coded video fields (Python 3 module)
The Python module morvel decodes the video fields of a hardware wavelet codec
into numpy arrays, encodes arrays into such fields, reads the records of the
codec's recording files and converts G.711 mu-law audio.
.
This package holds the module for Debian's python3, with its type stubs.")

include(CPack)
