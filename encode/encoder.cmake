# The picture encoder, on top of the field writer in morvel_encode.
target_sources(
  morvel_encode
  PRIVATE ${CMAKE_CURRENT_LIST_DIR}/analysis.cpp
          ${CMAKE_CURRENT_LIST_DIR}/analysis_ref.cpp
          ${CMAKE_CURRENT_LIST_DIR}/band_coder.cpp
          ${CMAKE_CURRENT_LIST_DIR}/band_coder_ref.cpp
          ${CMAKE_CURRENT_LIST_DIR}/band_statistics.cpp
          ${CMAKE_CURRENT_LIST_DIR}/band_statistics_ref.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bands.cpp
          ${CMAKE_CURRENT_LIST_DIR}/code_lengths.cpp
          ${CMAKE_CURRENT_LIST_DIR}/colour.cpp
          ${CMAKE_CURRENT_LIST_DIR}/colour_ref.cpp
          ${CMAKE_CURRENT_LIST_DIR}/encoder.cpp
          ${CMAKE_CURRENT_LIST_DIR}/quantiser.cpp
          ${CMAKE_CURRENT_LIST_DIR}/quantiser_ref.cpp
          ${CMAKE_CURRENT_LIST_DIR}/rd_quantiser.cpp
          ${CMAKE_CURRENT_LIST_DIR}/rd_quantiser_ref.cpp
          ${CMAKE_CURRENT_LIST_DIR}/target_rate.cpp)
