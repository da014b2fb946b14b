# The preview's portable core: everything but the Windows loader in main.cpp. Built into
# zone-preview.exe and, natively, into the preview's unit tests.
set(ZP_DIR ${CMAKE_SOURCE_DIR}/tools/zone-preview/src)
set(ZP_CORE_SOURCES
  ${ZP_DIR}/calls_text.cpp
  ${ZP_DIR}/check.cpp
  ${ZP_DIR}/diagnostic.cpp
  ${ZP_DIR}/findings_output.cpp
  ${ZP_DIR}/flight_path.cpp
  ${ZP_DIR}/geo.cpp
  ${ZP_DIR}/geo_export.cpp
  ${ZP_DIR}/html_report.cpp
  ${ZP_DIR}/lifecycle.cpp
  ${ZP_DIR}/map.cpp
  ${ZP_DIR}/numbers.cpp
  ${ZP_DIR}/options.cpp
  ${ZP_DIR}/output_file.cpp
  ${ZP_DIR}/path_gpx.cpp
  ${ZP_DIR}/path_igc.cpp
  ${ZP_DIR}/path_points.cpp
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
  ${ZP_DIR}/wav_render.cpp
  ${ZP_DIR}/xml_reader.cpp)
set(ZP_OPTIONS ${ZA_TEST_OPTIONS} -Wpedantic -Wshadow)

# The report page's style and script, checked in as files of their own and compiled in as
# text; editing either reconfigures.
set(ZP_REPORT_ASSETS ${CMAKE_SOURCE_DIR}/tools/zone-preview/report)
file(READ ${ZP_REPORT_ASSETS}/report.css ZP_REPORT_CSS)
file(READ ${ZP_REPORT_ASSETS}/report.js ZP_REPORT_JS)
set(ZP_GEN_DIR ${CMAKE_BINARY_DIR}/zone-preview-gen)
configure_file(${ZP_REPORT_ASSETS}/report_assets.h.in ${ZP_GEN_DIR}/report_assets.h @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZP_REPORT_ASSETS}/report.css ${ZP_REPORT_ASSETS}/report.js)

# nlohmann-json (Debian's nlohmann-json3-dev, header-only) for the GeoJSON export. The cross
# compiler is given its one directory through a link, not the rest of the native /usr/include.
find_path(ZP_NLOHMANN_JSON_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(ZP_JSON_INCLUDE ${CMAKE_BINARY_DIR}/zone-preview-json)
file(MAKE_DIRECTORY ${ZP_JSON_INCLUDE})
file(CREATE_LINK ${ZP_NLOHMANN_JSON_DIR}/nlohmann ${ZP_JSON_INCLUDE}/nlohmann SYMBOLIC)
