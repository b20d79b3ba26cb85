qv_fuzz_target(export_names SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_names.cpp DEPS qv_core
               SEEDS ${CMAKE_CURRENT_LIST_DIR}/export_names_seeds.cpp)
