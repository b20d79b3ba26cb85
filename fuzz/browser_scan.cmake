qv_fuzz_target(browser_scan SOURCES ${CMAKE_CURRENT_LIST_DIR}/browser_scan.cpp DEPS qv_core
               SEEDS ${CMAKE_CURRENT_LIST_DIR}/browser_scan_seeds.cpp)
