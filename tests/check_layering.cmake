cmake_minimum_required(VERSION 3.25)
# What a line of each folder may include of the library's other folders:
# - below the decode calls nothing reaches up: no file of theirs includes a
#   header of decode/, which composes them;
# - format/ holds the format's tables and constants for both directions of
#   the codec and stands on nothing of the codec (platform/ at most);
# - the encoder learns the format from format/, not from the decoder: no
#   header of fielddecode/ or reconstruct/;
# - fielddecode/ only reads fields into the coefficient planes: of
#   reconstruct/ it takes the planes' record, never the synthesis or the
#   colour conversion;
# - the codec library (its stages, the C interface, the encoder) includes
#   nothing of our programs' folders: picture files, fitting and PSNR live
#   in pictures/, beside the tool, the tests and the measuring programs.
set(offenders)

# Lines of the folder's files that include a header of one of `targets`,
# other than those named in `allowed` (paths from the source root).
function(check_includes dir targets allowed)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${dir}/*.h ${SOURCE_DIR}/${dir}/*.cpp ${SOURCE_DIR}/${dir}/*.inc)
  list(JOIN targets "|" pattern)
  foreach(f IN LISTS files)
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"(${pattern})/")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" header "${line}")
      if(NOT header IN_LIST allowed)
        file(RELATIVE_PATH rel ${SOURCE_DIR} ${f})
        list(APPEND offenders "${rel}: ${header}")
      endif()
    endforeach()
  endforeach()
  set(offenders ${offenders} PARENT_SCOPE)
endfunction()

foreach(dir IN ITEMS format fielddecode reconstruct encode recording audio ratecontrol platform)
  check_includes(${dir} "decode" "")
endforeach()
check_includes(format "fielddecode;reconstruct;encode;recording;audio;ratecontrol;api" "")
check_includes(encode "fielddecode;reconstruct" "")
check_includes(fielddecode "reconstruct" "reconstruct/planes.h")
foreach(dir IN ITEMS platform format decode fielddecode reconstruct recording audio ratecontrol encode api)
  check_includes(${dir} "pictures;cli;tools;bench;tests;python;fuzz" "")
endforeach()

if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "headers included against the layering:\n  ${text}")
endif()
