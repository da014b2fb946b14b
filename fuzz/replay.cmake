# The replayer of host sessions (fuzz/replay.cpp): natively against the module's sources, or
# as a Windows program that loads the real DLL. scripts/replay runs both and compares.
set(ZA_REPLAY_SOURCES ${CMAKE_SOURCE_DIR}/fuzz/replay.cpp ${CMAKE_SOURCE_DIR}/fuzz/session.cpp)
if(WIN32)
  za_windows_program(replay ${ZA_REPLAY_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/dll_module.cpp)
else()
  add_executable(replay ${ZA_REPLAY_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/native_module.cpp)
  target_link_libraries(replay PRIVATE zoneambience)
  target_compile_options(replay PRIVATE ${ZA_TEST_OPTIONS})
  set_target_properties(replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()
