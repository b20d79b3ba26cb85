qv_fuzz_target(gamedata_load SOURCES ${CMAKE_CURRENT_LIST_DIR}/gamedata_load.cpp DEPS qv_core
               SEEDS ${CMAKE_CURRENT_LIST_DIR}/gamedata_load_seeds.cpp)
