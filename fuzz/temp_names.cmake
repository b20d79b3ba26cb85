qv_fuzz_target(temp_names SOURCES ${CMAKE_CURRENT_LIST_DIR}/temp_names.cpp DEPS qv_minigl
               SEEDS ${CMAKE_CURRENT_LIST_DIR}/temp_names_seeds.cpp)
