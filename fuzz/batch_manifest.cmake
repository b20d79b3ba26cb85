qv_fuzz_target(batch_manifest SOURCES ${CMAKE_CURRENT_LIST_DIR}/batch_manifest.cpp DEPS qv_batch
               SEEDS ${CMAKE_CURRENT_LIST_DIR}/batch_manifest_seeds.cpp)
