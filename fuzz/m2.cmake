qv_fuzz_target(m2_parse SOURCES ${CMAKE_CURRENT_LIST_DIR}/m2_parse.cpp DEPS qv_engine
               SEEDS ${CMAKE_CURRENT_LIST_DIR}/m2_parse_seeds.cpp)
