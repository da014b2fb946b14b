# The preview's portable core: everything but the Windows loader in main.cpp. Built into
# zone-preview.exe and, natively, into the preview's unit tests.
set(ZP_DIR ${CMAKE_SOURCE_DIR}/tools/zone-preview/src)
set(ZP_CORE_SOURCES
  ${ZP_DIR}/calls_text.cpp
  ${ZP_DIR}/check.cpp
  ${ZP_DIR}/diagnostic.cpp
  ${ZP_DIR}/flight_path.cpp
  ${ZP_DIR}/geo.cpp
  ${ZP_DIR}/map.cpp
  ${ZP_DIR}/numbers.cpp
  ${ZP_DIR}/options.cpp
  ${ZP_DIR}/output_file.cpp
  ${ZP_DIR}/place.cpp
  ${ZP_DIR}/preview_host.cpp
  ${ZP_DIR}/read_file.cpp
  ${ZP_DIR}/run.cpp
  ${ZP_DIR}/scenery.cpp
  ${ZP_DIR}/spelling.cpp
  ${ZP_DIR}/summary.cpp
  ${ZP_DIR}/svg.cpp
  ${ZP_DIR}/time_plot.cpp
  ${ZP_DIR}/wav.cpp
  ${ZP_DIR}/wav_render.cpp)
set(ZP_OPTIONS ${ZA_TEST_OPTIONS} -Wpedantic -Wshadow)
