qv_fuzz_target(settings_parse SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_parse.cpp DEPS qv_core
               SEEDS ${CMAKE_CURRENT_LIST_DIR}/settings_parse_seeds.cpp)
