qv_fuzz_target(camera_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/camera_file.cpp DEPS qv_engine
               SEEDS ${CMAKE_CURRENT_LIST_DIR}/camera_file_seeds.cpp)
