cmake_minimum_required(VERSION 3.25)
# The layering check against a tree of its own: it refuses each kind of
# include the layering forbids, names the file and the header, and lets the
# planes' record through to fielddecode/.
set(tree ${WORK_DIR}/layering_tree)
file(REMOVE_RECURSE ${tree})
set(cases
    "decode/convert.h|reconstruct/planes.h|yes"
    "format/field.h|format/layout.h|yes"
    "format/geometry.h|reconstruct/planes.h|no"
    "format/layout.cpp|decode/picture.h|no"
    "encode/field_writer.h|fielddecode/huffman.h|no"
    "encode/analysis.cpp|reconstruct/synthesis.h|no"
    "encode/colour.cpp|format/colour.h|yes"
    "fielddecode/field.h|reconstruct/planes.h|yes"
    "fielddecode/field_loop.cpp|reconstruct/synthesis.h|no"
    "reconstruct/bitmap.h|decode/convert.h|no"
    "recording/block.cpp|format/field.h|yes"
    "encode/encoder.cpp|pictures/picture_file.h|no"
    "api/encoder.cpp|cli/image.h|no"
    "tools/photos.h|pictures/picture_file.h|yes")
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 file)
  list(GET parts 1 header)
  file(WRITE ${tree}/${file} "#include <cstdint>\n  #  include \"${header}\"\n")
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${CHECK} RESULT_VARIABLE result
                ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree that breaks the layering")
endif()
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 file)
  list(GET parts 1 header)
  list(GET parts 2 allowed)
  string(FIND "${output}" "${file}: ${header}" at)
  if(allowed AND NOT at EQUAL -1)
    message(FATAL_ERROR "refused ${file} including ${header}:\n${output}")
  elseif(NOT allowed AND at EQUAL -1)
    message(FATAL_ERROR "let ${file} include ${header}:\n${output}")
  endif()
endforeach()
