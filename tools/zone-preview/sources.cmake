# The preview in three folders. engine/: the readers, the preview host, the run, the check,
# the load-radius model and what the outputs draw, portable C++ with no Windows header,
# its errors values at its boundary. cli/: zone-preview.exe's command line, its output
# files and (main.cpp) the Windows loader. web/: the engine in wasm32 for a page.
set(ZP_ENGINE_DIR ${CMAKE_CURRENT_LIST_DIR}/engine)
set(ZP_CLI_DIR ${CMAKE_CURRENT_LIST_DIR}/cli)
# The readers of what authors hand the preview (the scenery, the path, WAV) and what they
# share, the first tier of tests/preview/check_layout.py's layout; the readers' fuzzer builds
# them too. Each path format's reader is engine/path_NAME.cpp, taken by its name.
file(GLOB ZP_PATH_SOURCES CONFIGURE_DEPENDS ${ZP_ENGINE_DIR}/path_*.cpp)
set(ZP_READER_SOURCES
  ${ZP_ENGINE_DIR}/diagnostic.cpp
  ${ZP_ENGINE_DIR}/file_kind.cpp
  ${ZP_ENGINE_DIR}/flight_path.cpp
  ${ZP_ENGINE_DIR}/geo.cpp
  ${ZP_ENGINE_DIR}/numbers.cpp
  ${ZP_PATH_SOURCES}
  ${ZP_ENGINE_DIR}/place.cpp
  ${ZP_ENGINE_DIR}/read_file.cpp
  ${ZP_ENGINE_DIR}/scenery.cpp
  ${ZP_ENGINE_DIR}/spelling.cpp
  ${ZP_ENGINE_DIR}/text_sink.cpp
  ${ZP_ENGINE_DIR}/wav.cpp
  ${ZP_ENGINE_DIR}/xml_reader.cpp)
set(ZP_ENGINE_SOURCES
  ${ZP_READER_SOURCES}
  ${ZP_ENGINE_DIR}/calls_text.cpp
  ${ZP_ENGINE_DIR}/check.cpp
  ${ZP_ENGINE_DIR}/finding_help.cpp
  ${ZP_ENGINE_DIR}/findings_output.cpp
  ${ZP_ENGINE_DIR}/geo_export.cpp
  ${ZP_ENGINE_DIR}/lifecycle_overlay.cpp
  ${ZP_ENGINE_DIR}/load_radius.cpp
  ${ZP_ENGINE_DIR}/map.cpp
  ${ZP_ENGINE_DIR}/page_report.cpp
  ${ZP_ENGINE_DIR}/preview_host.cpp
  ${ZP_ENGINE_DIR}/run.cpp
  ${ZP_ENGINE_DIR}/run_sequence.cpp
  ${ZP_ENGINE_DIR}/table_rows.cpp
  ${ZP_ENGINE_DIR}/summary.cpp
  ${ZP_ENGINE_DIR}/svg.cpp
  ${ZP_ENGINE_DIR}/time_plot.cpp
  ${ZP_ENGINE_DIR}/wav_render.cpp)
# The command line and the output files, without main.cpp: zone-preview.exe's, and the
# preview's unit tests'.
set(ZP_CLI_SOURCES
  ${ZP_CLI_DIR}/options.cpp
  ${ZP_CLI_DIR}/output_file.cpp)
set(ZP_OPTIONS ${ZA_TEST_OPTIONS} -Wpedantic -Wshadow)

# nlohmann-json (Debian's nlohmann-json3-dev, header-only) for the GeoJSON export. The cross
# compiler is given its one directory through a link, not the rest of the native /usr/include.
find_path(ZP_NLOHMANN_JSON_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(ZP_JSON_INCLUDE ${CMAKE_BINARY_DIR}/zone-preview-json)
file(MAKE_DIRECTORY ${ZP_JSON_INCLUDE})
file(CREATE_LINK ${ZP_NLOHMANN_JSON_DIR}/nlohmann ${ZP_JSON_INCLUDE}/nlohmann SYMBOLIC)
