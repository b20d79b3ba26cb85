qv_fuzz_target(chr_parse SOURCES ${CMAKE_CURRENT_LIST_DIR}/chr_parse.cpp DEPS qv_core
               SEEDS ${CMAKE_CURRENT_LIST_DIR}/chr_parse_seeds.cpp)
