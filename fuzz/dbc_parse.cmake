qv_fuzz_target(dbc_parse SOURCES ${CMAKE_CURRENT_LIST_DIR}/dbc_parse.cpp DEPS qv_wow
               SEEDS ${CMAKE_CURRENT_LIST_DIR}/dbc_parse_seeds.cpp)
