# splash_image_gen: draws the start-up splash (750 x 500 RGBA, transparent background) from the
# DejaVu Sans font and writes it as a PNG embedded in a C++ byte array. src/app runs it.
add_executable(splash_image_gen ${CMAKE_CURRENT_LIST_DIR}/splash_image_gen.cpp)
# Debian's libstb carries the compiled stb implementations (found by src/minigl).
target_link_libraries(splash_image_gen PRIVATE qv_options qv_stb ${QV_STB_LIBRARY})
