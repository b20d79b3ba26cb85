# The build-time font compressor: turns a TrueType file into the stb_compress byte array that
# Dear ImGui's compressed-font loader reads (src/ui runs it; tests/ui checks the round trip).
add_library(qv_stb_compress STATIC ${CMAKE_CURRENT_LIST_DIR}/font_compress/StbCompress.cpp)
target_include_directories(qv_stb_compress PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(qv_stb_compress PRIVATE qv_options)

add_executable(qv_font_compress ${CMAKE_CURRENT_LIST_DIR}/font_compress/main.cpp)
target_link_libraries(qv_font_compress PRIVATE qv_stb_compress qv_options)
