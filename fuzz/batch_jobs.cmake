qv_fuzz_target(batch_jobs SOURCES ${CMAKE_CURRENT_LIST_DIR}/batch_jobs.cpp DEPS qv_batch
               SEEDS ${CMAKE_CURRENT_LIST_DIR}/batch_jobs_seeds.cpp)
