qv_fuzz_target(blp
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/blp_fuzz.cpp
  DEPS qv_wow
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/blp_seeds.cpp)
