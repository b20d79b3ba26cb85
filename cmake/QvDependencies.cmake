# Third-party libraries, all from Debian's packages (scripts/setup.sh installs them).
find_package(PkgConfig REQUIRED)
find_package(OpenGL REQUIRED)
find_package(Threads REQUIRED)
find_package(BZip2 REQUIRED)  # checks bzip2 sectors before StormLib decodes them
find_package(ZLIB REQUIRED)   # the deflate of every PNG the exporters write
pkg_check_modules(GLFW3 REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)

find_path(STORMLIB_INCLUDE_DIR StormLib.h REQUIRED)
find_library(STORMLIB_LIBRARY storm REQUIRED)
add_library(qv_stormlib INTERFACE)
target_include_directories(qv_stormlib SYSTEM INTERFACE ${STORMLIB_INCLUDE_DIR})
target_link_libraries(qv_stormlib INTERFACE ${STORMLIB_LIBRARY})

find_path(STB_INCLUDE_DIR stb_image.h PATHS /usr/include/stb REQUIRED)
add_library(qv_stb INTERFACE)
target_include_directories(qv_stb SYSTEM INTERFACE ${STB_INCLUDE_DIR})

# The OpenGL 3.3 core loader is generated once per build tree at configure time; it is never
# committed. The debug-output extensions are the only optional entry points we call.
set(QV_GLAD_DIR "${CMAKE_BINARY_DIR}/glad")
if(NOT EXISTS "${QV_GLAD_DIR}/src/gl.c")
  find_program(GLAD_EXECUTABLE glad REQUIRED)
  execute_process(
    COMMAND ${GLAD_EXECUTABLE} --reproducible --quiet --api gl:core=3.3
            --extensions GL_KHR_debug,GL_ARB_debug_output --out-path ${QV_GLAD_DIR} c
    RESULT_VARIABLE _glad_rc OUTPUT_QUIET ERROR_VARIABLE _glad_err)
  if(NOT _glad_rc EQUAL 0 OR NOT EXISTS "${QV_GLAD_DIR}/src/gl.c")
    message(FATAL_ERROR "glad could not generate the OpenGL loader: ${_glad_err}")
  endif()
endif()
add_library(qv_glad STATIC ${QV_GLAD_DIR}/src/gl.c)
target_include_directories(qv_glad SYSTEM PUBLIC ${QV_GLAD_DIR}/include)
target_link_libraries(qv_glad PUBLIC ${CMAKE_DL_LIBS})
set_target_properties(qv_glad PROPERTIES POSITION_INDEPENDENT_CODE ON)

# Dear ImGui ships as a static library and its headers; its own bundled backends are not used.
add_library(qv_imgui INTERFACE)
target_link_libraries(qv_imgui INTERFACE PkgConfig::IMGUI)

# The animated exports: lossless WebP with libwebp's animation encoder, GIF with giflib.
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpmux)
find_package(GIF REQUIRED)
