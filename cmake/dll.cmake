# The real plug-in: a 32-bit Windows DLL that imports only Windows system DLLs.
enable_language(RC)

# Reproducible binaries: no build folder in any of them (the link options below leave out
# the time stamp), so that two builds of one tree in two places are byte for byte the same.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=
                    -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)

set(ZA_DLL_NAME KOVA_SCENE_OBJECTS_SOUND_v10)
# The plug-in DLL made of the given module sources, written into OUTDIR: the real one, and
# the replay's deliberately wrong ones, built alike.
function(za_plugin_dll target outdir)
  add_library(${target} SHARED ${ARGN} src/plugin/dll_main.cpp src/plugin/exports.def src/plugin/version.rc)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${ZA_DLL_NAME}
    PREFIX ""
    RUNTIME_OUTPUT_DIRECTORY ${outdir}
    LIBRARY_OUTPUT_DIRECTORY ${outdir})
  target_include_directories(${target} PRIVATE src)
  # The host may call with a 4-byte aligned stack.
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${ZA_MODULE_OPTIONS} -mstackrealign>)
  target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++ -s -Wl,--no-insert-timestamp)
endfunction()
za_plugin_dll(zoneambience_dll ${CMAKE_BINARY_DIR} ${ZA_MODULE_SOURCES})
set(ZA_DLL_PATH ${CMAKE_BINARY_DIR}/${ZA_DLL_NAME}.dll)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# Windows programs that drive the real DLL through the Windows loader.
function(za_windows_program name)
  add_executable(${name} ${ARGN})
  target_include_directories(${name} PRIVATE src)
  target_compile_options(${name} PRIVATE ${ZA_TEST_OPTIONS})
  target_link_options(${name} PRIVATE -static -Wl,--no-insert-timestamp)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  add_dependencies(${name} zoneambience_dll)
endfunction()

za_windows_program(test_host tests/wine/test_host.cpp)
include(${CMAKE_SOURCE_DIR}/fuzz/replay.cmake)  # replay.exe, the host sessions' replayer
add_test(NAME wine.test_host COMMAND test_host WORKING_DIRECTORY ${CMAKE_BINARY_DIR})

add_test(NAME pe.exports_and_imports
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/pe_check.py ${CMAKE_OBJDUMP} ${ZA_DLL_PATH} ${PROJECT_VERSION})
add_test(NAME release.changelog_version
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/release/release_check.py changelog
          ${PROJECT_VERSION} ${CMAKE_SOURCE_DIR}/CHANGELOG.md)
include(${CMAKE_SOURCE_DIR}/tools/zone-preview/preview.cmake)  # zone-preview.exe and its tests
