# The demo installation: a synthetic game folder written with the test-data builders, for
# trying the viewer without the game (scripts/run.sh) and for the end-to-end program test.
if(QV_TESTS OR QV_FUZZ OR QV_BENCH)
  add_library(qv_demo STATIC ${CMAKE_CURRENT_LIST_DIR}/demo/DemoInstallation.cpp
                      ${CMAKE_CURRENT_LIST_DIR}/demo/DemoCharacter.cpp)
  target_include_directories(qv_demo PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(qv_demo PUBLIC qv_testdata qv_wow)
  add_executable(make_demo_installation ${CMAKE_CURRENT_LIST_DIR}/demo/make_demo_installation.cpp)
  target_link_libraries(make_demo_installation PRIVATE qv_demo)
endif()
