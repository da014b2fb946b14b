# The preview's engine for wasm32 with the module linked in, and its exported interface
# (engine.cpp, wrapped by engine.mjs): build/wasm/zone-preview-engine.wasm. The command line
# (cli/) stays with zone-preview.exe.
include(${CMAKE_SOURCE_DIR}/tools/zone-preview/sources.cmake)
# Reports are written by zone-preview.exe and by the page's own script, never by the engine
# (there is no zlib for wasm32 among Debian's packages).
set(ZP_WEB_ENGINE_SOURCES ${ZP_ENGINE_SOURCES})
list(REMOVE_ITEM ZP_WEB_ENGINE_SOURCES ${ZP_ENGINE_DIR}/page_report.cpp)
add_executable(zone-preview-engine ${ZP_WEB_ENGINE_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/engine.cpp
                                   ${CMAKE_SOURCE_DIR}/fuzz/native_module.cpp)
target_include_directories(zone-preview-engine PRIVATE ${ZP_ENGINE_DIR} ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/fuzz)
target_include_directories(zone-preview-engine SYSTEM PRIVATE ${ZP_JSON_INCLUDE})
# For size: -Oz makes it 481 KB against -O3's 889 KB and runs the one-hour bench path about
# a third slower (BENCHMARKS.md); link-time optimization takes it to 448 KB at the same speed.
target_compile_options(zone-preview-engine PRIVATE ${ZP_OPTIONS} -Oz -flto)
# This libc++ has no <filesystem>, which nlohmann-json would otherwise take in.
target_compile_definitions(zone-preview-engine PRIVATE JSON_HAS_FILESYSTEM=0 JSON_HAS_EXPERIMENTAL_FILESYSTEM=0)
target_link_libraries(zone-preview-engine PRIVATE zoneambience)
target_link_options(zone-preview-engine PRIVATE -flto -Wl,-z,stack-size=1048576 -Wl,--strip-all)
set_target_properties(zone-preview-engine PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The exported interface under Node.js; zone-preview.exe's own outputs are compared with the
# engine's by tests/web/compare_engine.py, which needs both builds (a stage of scripts/test).
find_program(ZA_NODE node REQUIRED)
add_test(NAME web.engine
  COMMAND ${ZA_NODE} ${CMAKE_SOURCE_DIR}/tests/web/engine_test.mjs $<TARGET_FILE:zone-preview-engine> ${CMAKE_SOURCE_DIR}/examples)
# The distances' bits as the unit tests pin them, from the wasm build of the geo code.
add_executable(geo_digest ${CMAKE_SOURCE_DIR}/tests/preview/geo_digest.cpp ${ZP_ENGINE_DIR}/geo.cpp)
target_include_directories(geo_digest PRIVATE ${ZP_ENGINE_DIR})
target_compile_options(geo_digest PRIVATE ${ZP_OPTIONS})
add_test(NAME web.geo_digest COMMAND ${ZA_NODE} ${CMAKE_SOURCE_DIR}/tests/preview/geo_digest.mjs $<TARGET_FILE:geo_digest>)

# The page, zone-preview.html: one file with the engine, the script (bundled with Leaflet by
# esbuild), the styles and the examples inline. esbuild and Leaflet are Debian's packages
# (esbuild, node-leaflet), the same for the demo, the tests and the release; the page takes no
# package from npm.
find_program(ZA_ESBUILD esbuild REQUIRED)
find_path(ZP_LEAFLET_MODULES leaflet/dist/leaflet.css PATHS /usr/share/nodejs NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(ZP_PAGE_DIR ${CMAKE_CURRENT_LIST_DIR}/page)
set(ZP_PAGE_MODULES ${ZP_LEAFLET_MODULES})
file(GLOB ZP_PAGE_SOURCES CONFIGURE_DEPENDS ${ZP_PAGE_DIR}/src/*.js)
file(GLOB ZP_EXAMPLE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*/*)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/zone-preview.html
  COMMAND ${ZA_NODE} ${ZP_PAGE_DIR}/build.mjs ${ZA_ESBUILD} "${ZP_PAGE_MODULES}" $<TARGET_FILE:zone-preview-engine>
          ${CMAKE_SOURCE_DIR}/examples ${CMAKE_BINARY_DIR}/zone-preview.html
  DEPENDS zone-preview-engine ${ZP_PAGE_DIR}/build.mjs ${ZP_PAGE_SOURCES}
          ${ZP_PAGE_DIR}/page.html ${ZP_PAGE_DIR}/page.css ${CMAKE_CURRENT_LIST_DIR}/engine.mjs ${CMAKE_CURRENT_LIST_DIR}/wasi.mjs
          ${ZP_EXAMPLE_FILES}
  COMMENT "zone-preview.html")
add_custom_target(zone-preview-page ALL DEPENDS ${CMAKE_BINARY_DIR}/zone-preview.html)
