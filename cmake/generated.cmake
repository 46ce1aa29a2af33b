# Sources that the build generates from data kept in the tree; each adds its
# output to MORVEL_GENERATED_SOURCES.

# The rate control's rate tables: three CSV files embedded as one C++ array.
find_program(MORVEL_PYTHON3 NAMES python3 REQUIRED)
set(MORVEL_RATE_TABLE_DIR ${CMAKE_SOURCE_DIR}/ratecontrol/tables)
set(MORVEL_RATE_TABLE_CSVS ${MORVEL_RATE_TABLE_DIR}/rate_table_1.csv ${MORVEL_RATE_TABLE_DIR}/rate_table_2.csv
                           ${MORVEL_RATE_TABLE_DIR}/rate_table_3.csv)
set(MORVEL_RATE_TABLE_SOURCE ${CMAKE_BINARY_DIR}/generated/rate_tables.cpp)
add_custom_command(
  OUTPUT ${MORVEL_RATE_TABLE_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${MORVEL_PYTHON3} ${MORVEL_RATE_TABLE_DIR}/embed_rate_tables.py ${MORVEL_RATE_TABLE_SOURCE}
          ${MORVEL_RATE_TABLE_CSVS}
  DEPENDS ${MORVEL_RATE_TABLE_DIR}/embed_rate_tables.py ${MORVEL_RATE_TABLE_CSVS}
  COMMENT "Embedding the rate tables"
  VERBATIM)
list(APPEND MORVEL_GENERATED_SOURCES ${MORVEL_RATE_TABLE_SOURCE})
