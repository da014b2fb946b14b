# The replayer of host sessions (fuzz/replay.cpp): natively against the module's sources, as
# a Windows program that loads the real DLL, or compiled to WebAssembly with the module built
# in (fuzz/wasm_replay.cpp, run by fuzz/replay.mjs). scripts/replay runs all three and compares.
# The host session; fuzz/CMakeLists.txt lists the same files for the fuzzer.
set(ZA_SESSION_SOURCES ${CMAKE_SOURCE_DIR}/fuzz/session.cpp ${CMAKE_SOURCE_DIR}/fuzz/session_input.cpp
                       ${CMAKE_SOURCE_DIR}/fuzz/session_trace.cpp ${CMAKE_SOURCE_DIR}/fuzz/strict_host.cpp)
set(ZA_REPLAY_SOURCES ${CMAKE_SOURCE_DIR}/fuzz/replay.cpp ${ZA_SESSION_SOURCES})
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "wasm32")
  # OUTDIR/replay.wasm, with the module of the object library MODULE.
  function(za_wasm_replay target outdir module)
    add_executable(${target} ${CMAKE_SOURCE_DIR}/fuzz/wasm_replay.cpp ${ZA_SESSION_SOURCES}
                             ${CMAKE_SOURCE_DIR}/fuzz/native_module.cpp)
    target_link_libraries(${target} PRIVATE ${module})
    target_compile_options(${target} PRIVATE ${ZA_TEST_OPTIONS})
    set_target_properties(${target} PROPERTIES OUTPUT_NAME replay RUNTIME_OUTPUT_DIRECTORY ${outdir})
  endfunction()
  za_wasm_replay(replay_wasm ${CMAKE_BINARY_DIR} zoneambience)
elseif(NOT WIN32)
  add_executable(replay ${ZA_REPLAY_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/native_module.cpp)
  target_link_libraries(replay PRIVATE zoneambience)
  target_compile_options(replay PRIVATE ${ZA_TEST_OPTIONS})
  set_target_properties(replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  return()
else()
  za_windows_program(replay ${ZA_REPLAY_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/dll_module.cpp)
endif()

# Deliberately wrong builds of the module, each with one source changed, that the replay must
# tell from the module: build/dll/mutants/NAME/KOVA_SCENE_OBJECTS_SOUND_v10.dll, or
# build/wasm/mutants/NAME/replay.wasm, built by the target mutant_NAME only.
#   volume_through_float  the quotient d / R rounded to a float before 1 - d / R is formed
#   entry_text_one_short  an entry text copied without its NUL
#   load_at_the_equals    LoadSound given the "=" itself rather than the text after it
function(za_mutant name source original mutated)
  set(path ${CMAKE_SOURCE_DIR}/${source})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
  file(READ ${path} text)
  string(FIND "${text}" "${original}" at)
  if(at EQUAL -1)
    message(WARNING "mutant ${name}: \"${original}\" is no longer in ${source}; the mutant is not built")
    return()
  endif()
  string(REPLACE "${original}" "${mutated}" text "${text}")
  get_filename_component(file ${source} NAME)
  set(copy ${CMAKE_BINARY_DIR}/mutants/${name}/${file})
  file(CONFIGURE OUTPUT ${copy} CONTENT "${text}" @ONLY)
  set(sources ${ZA_MODULE_SOURCES})
  list(REMOVE_ITEM sources ${source})
  if(WIN32)
    za_plugin_dll(mutant_${name} ${CMAKE_BINARY_DIR}/mutants/${name} ${sources} ${copy})
  else()
    add_library(mutant_${name}_module OBJECT ${sources} ${copy})
    target_include_directories(mutant_${name}_module PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_compile_options(mutant_${name}_module PRIVATE ${ZA_MODULE_OPTIONS})
    set_target_properties(mutant_${name}_module PROPERTIES EXCLUDE_FROM_ALL TRUE)
    za_wasm_replay(mutant_${name} ${CMAKE_BINARY_DIR}/mutants/${name} mutant_${name}_module)
  endif()
  set_target_properties(mutant_${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
endfunction()

za_mutant(volume_through_float src/sound_object/time_slice.cpp
  "1.0 - distance / rangeFeet" "1.0 - static_cast<double>(static_cast<float>(distance / rangeFeet))")
za_mutant(entry_text_one_short src/sound_object/sound_object.cpp
  "memcpy(copy, text, length + 1)" "memcpy(copy, text, length)")
za_mutant(load_at_the_equals src/sound_object/time_slice.cpp
  "hostLoadSound(equals + 1)" "hostLoadSound(equals)")
