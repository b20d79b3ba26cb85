# qv_gen_reference: turns the tab-separated reference tables (items, NPCs, animation names) into
# C++ sources of constant arrays that src/wow compiles into qv_wow.
add_executable(qv_gen_reference ${CMAKE_CURRENT_LIST_DIR}/gen_reference.cpp)
target_link_libraries(qv_gen_reference PRIVATE qv_options)
