qv_fuzz_target(batch_args SOURCES ${CMAKE_CURRENT_LIST_DIR}/batch_args.cpp DEPS qv_batch
               SEEDS ${CMAKE_CURRENT_LIST_DIR}/batch_args_seeds.cpp)
