# The picture encoder, on top of the field writer in morvel_encode, and its
# native-only measuring programs.
target_sources(
  morvel_encode
  PRIVATE ${CMAKE_CURRENT_LIST_DIR}/analysis.cpp
          ${CMAKE_CURRENT_LIST_DIR}/band_coder.cpp
          ${CMAKE_CURRENT_LIST_DIR}/band_statistics.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bands.cpp
          ${CMAKE_CURRENT_LIST_DIR}/colour.cpp
          ${CMAKE_CURRENT_LIST_DIR}/encoder.cpp
          ${CMAKE_CURRENT_LIST_DIR}/picture_file.cpp
          ${CMAKE_CURRENT_LIST_DIR}/target_rate.cpp)

if(NOT WIN32 AND NOT MORVEL_SANITIZE AND NOT MORVEL_FUZZ)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tools ${CMAKE_CURRENT_BINARY_DIR}/tools)
endif()
