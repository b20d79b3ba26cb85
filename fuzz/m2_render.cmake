qv_fuzz_target(m2_render SOURCES ${CMAKE_CURRENT_LIST_DIR}/m2_render.cpp DEPS qv_engine
               SEEDS ${CMAKE_CURRENT_LIST_DIR}/m2_render_seeds.cpp)
