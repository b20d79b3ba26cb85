qv_fuzz_target(listfile_split SOURCES ${CMAKE_CURRENT_LIST_DIR}/listfile_split.cpp DEPS qv_wow
               SEEDS ${CMAKE_CURRENT_LIST_DIR}/listfile_split_seeds.cpp)
