# Compile settings for our own code, and the helpers that declare the per-folder libraries.

add_library(qv_options INTERFACE)
target_compile_options(qv_options INTERFACE -Wall -Wextra $<$<BOOL:${QV_WERROR}>:-Werror>)
target_include_directories(qv_options INTERFACE ${CMAKE_SOURCE_DIR}/src)

if(QV_SANITIZE OR QV_FUZZ)
  set(_qv_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${_qv_san})
  add_link_options(-fsanitize=address,undefined)
endif()
if(QV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QV_FUZZ needs clang (libFuzzer)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# qv_library(<name> DEPS <targets...> [EXCLUDE <files...>]): a static library of every .cpp in
# the current folder but the excluded ones.
function(qv_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(_x ${ARG_EXCLUDE})
    list(REMOVE_ITEM _src ${CMAKE_CURRENT_SOURCE_DIR}/${_x})
  endforeach()
  if(_src)
    add_library(${name} STATIC ${_src})
    target_link_libraries(${name} PUBLIC qv_options ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE qv_options ${ARG_DEPS})
  endif()
endfunction()
