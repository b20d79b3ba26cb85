qv_fuzz_target(imr_load SOURCES ${CMAKE_CURRENT_LIST_DIR}/imr_load.cpp DEPS qv_imr
               SEEDS ${CMAKE_CURRENT_LIST_DIR}/imr_load_seeds.cpp)
