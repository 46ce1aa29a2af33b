# Reads the module's export list (include/morvel.def) and the C interface's
# header (include/libmorvel.h) and derives what the builds and the tests need
# from them.

# morvel_def_exports(<def> <out-var>): the export names, in file order.
function(morvel_def_exports def out)
  file(STRINGS ${def} lines)
  set(names)
  set(in_exports FALSE)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^;")
      continue()
    endif()
    if(line STREQUAL "EXPORTS")
      set(in_exports TRUE)
      continue()
    endif()
    if(in_exports)
      string(REGEX REPLACE "[ \t]*=.*$" "" name "${line}")
      list(APPEND names ${name})
    endif()
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# The plain C name behind an export name: _name@N becomes name.
function(morvel_plain_name export out)
  string(REGEX REPLACE "^_(.*)@[0-9]+$" "\\1" plain "${export}")
  set(${out} ${plain} PARENT_SCOPE)
endfunction()

# morvel_api_functions(<header> <out-var>): the functions of the C interface,
# every declaration in include/libmorvel.h that begins with MORVEL_API, in
# file order.
function(morvel_api_functions header out)
  file(STRINGS ${header} lines REGEX "^MORVEL_API ")
  set(names)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "[ *](morvel_[a-z0-9_]+)\\(")
      message(FATAL_ERROR "${header}: no function name in \"${line}\"")
    endif()
    list(APPEND names ${CMAKE_MATCH_1})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# morvel_header_version(<header> <out-var>): MAJOR.MINOR.PATCH of the C
# interface's header, where the library's version is kept.
function(morvel_header_version header out)
  file(STRINGS ${header} lines REGEX "^#define MORVEL_VERSION_(MAJOR|MINOR|PATCH) [0-9]+$")
  set(parts)
  foreach(part MAJOR MINOR PATCH)
    set(found)
    foreach(line IN LISTS lines)
      if(line MATCHES "^#define MORVEL_VERSION_${part} ([0-9]+)$")
        set(found ${CMAKE_MATCH_1})
      endif()
    endforeach()
    if(found STREQUAL "")
      message(FATAL_ERROR "${header} defines no MORVEL_VERSION_${part}")
    endif()
    list(APPEND parts ${found})
  endforeach()
  list(JOIN parts "." version)
  set(${out} ${version} PARENT_SCOPE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
endfunction()

# A linker version script that exports exactly the functions of the export
# list (by their plain names) and of the C interface.
function(morvel_write_version_script def header out)
  morvel_def_exports(${def} exports)
  morvel_api_functions(${header} api)
  set(body "{\n  global:\n")
  foreach(e IN LISTS exports)
    morvel_plain_name(${e} plain)
    string(APPEND body "    ${plain};\n")
  endforeach()
  foreach(f IN LISTS api)
    string(APPEND body "    ${f};\n")
  endforeach()
  string(APPEND body "  local: *;\n};\n")
  file(WRITE ${out}.tmp "${body}")
  configure_file(${out}.tmp ${out} COPYONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def} ${header})
endfunction()

# A header for the tests: the export names of the .def and the functions of
# the C interface, as two string arrays.
function(morvel_write_export_header def header out)
  morvel_def_exports(${def} exports)
  morvel_api_functions(${header} api)
  set(body "// Generated from include/morvel.def and include/libmorvel.h by the build.\n#pragma once\n")
  string(APPEND body "static const char *const kDefExports[] = {\n")
  foreach(e IN LISTS exports)
    string(APPEND body "    \"${e}\",\n")
  endforeach()
  string(APPEND body "    nullptr};\n")
  string(APPEND body "static const char *const kApiFunctions[] = {\n")
  foreach(f IN LISTS api)
    string(APPEND body "    \"${f}\",\n")
  endforeach()
  string(APPEND body "    nullptr};\n")
  file(WRITE ${out}.tmp "${body}")
  configure_file(${out}.tmp ${out} COPYONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def} ${header})
endfunction()

# A definition file for GNU dlltool whose import library maps the names that
# a compiler emits for the declarations of include/morvel.h onto the DLL's
# export names: a stdcall function's call to _name@N imports "_name@N" (dlltool
# adds the leading underscore of the symbol itself), a cdecl one's call to
# _name imports "name".
function(morvel_write_dlltool_def def out)
  morvel_def_exports(${def} exports)
  set(body "; Generated from include/morvel.def by the build, for dlltool.\nLIBRARY morvel.dll\nEXPORTS\n")
  foreach(e IN LISTS exports)
    if(e MATCHES "^_(.*@[0-9]+)$")
      string(APPEND body "    ${CMAKE_MATCH_1} == ${e}\n")
    else()
      string(APPEND body "    ${e}\n")
    endif()
  endforeach()
  file(WRITE ${out}.tmp "${body}")
  configure_file(${out}.tmp ${out} COPYONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def})
endfunction()
