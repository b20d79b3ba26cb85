qv_fuzz_target(mpq_open SOURCES ${CMAKE_CURRENT_LIST_DIR}/mpq_open.cpp DEPS qv_wow
               SEEDS ${CMAKE_CURRENT_LIST_DIR}/mpq_open_seeds.cpp)
