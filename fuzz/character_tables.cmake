qv_fuzz_target(character_tables SOURCES ${CMAKE_CURRENT_LIST_DIR}/character_tables.cpp DEPS qv_character
               SEEDS ${CMAKE_CURRENT_LIST_DIR}/character_tables_seeds.cpp)
