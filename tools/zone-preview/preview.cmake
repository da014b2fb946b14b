# zone-preview.exe beside the DLL, and its end-to-end tests through the real DLL under Wine.
include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)

za_windows_program(zone-preview ${ZP_ENGINE_SOURCES} ${ZP_CLI_SOURCES} ${ZP_CLI_DIR}/main.cpp ${ZP_CLI_DIR}/zone-preview.rc)
target_include_directories(zone-preview PRIVATE ${ZP_ENGINE_DIR} ${ZP_CLI_DIR})
target_include_directories(zone-preview SYSTEM PRIVATE ${ZP_JSON_INCLUDE})
target_compile_options(zone-preview PRIVATE ${ZP_OPTIONS} -O2)
target_link_options(zone-preview PRIVATE -s)  # shipped: no symbol table
# The reports' files go in gzip, with zlib (Debian's libz-mingw-w64-dev), its static library:
# zone-preview.exe imports only Windows's own DLLs.
target_link_libraries(zone-preview PRIVATE -l:libz.a)

# --report writes zone-preview.html with the run's inputs inside, starting from the page
# beside zone-preview.exe, as the release zip has it. The page is the wasm preset's, so that
# preset is built first (scripts/test does); the dll preset copies it here.
set(ZP_PAGE ${CMAKE_SOURCE_DIR}/build/wasm/zone-preview.html CACHE FILEPATH "the wasm preset's zone-preview.html")
# Without it (the wasm preset not built) the DLL and the exe still build; --report then says
# that the page is not there, and so do the tests that write reports.
add_custom_target(zone-preview-page-beside ALL
  COMMAND ${CMAKE_COMMAND} -DPAGE=${ZP_PAGE} -DTO=${CMAKE_BINARY_DIR}/zone-preview.html
          -P ${CMAKE_CURRENT_LIST_DIR}/page_beside.cmake
  COMMENT "zone-preview.html from the wasm preset (${ZP_PAGE}) beside zone-preview.exe")

# The findings reference beside zone-preview.exe, where its SARIF's rules link it, as in the
# release zip.
add_custom_target(zone-preview-findings-beside ALL
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/docs/findings.md ${CMAKE_BINARY_DIR}/docs/findings.md
  COMMENT "docs/findings.md beside zone-preview.exe")

set(ZP_RUN ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix $<TARGET_FILE:zone-preview>)
set(ZP_CHECK ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/preview/check_preview.py)
foreach(example harbour airfield)
  add_test(NAME preview.example.${example}
    COMMAND ${ZP_CHECK} example ${CMAKE_SOURCE_DIR}/examples/${example} ${CMAKE_BINARY_DIR}/preview-out -- ${ZP_RUN})
endforeach()
# Two harbours a few miles apart, created and destroyed as the pass comes and goes.
add_test(NAME preview.example.coast
  COMMAND ${ZP_CHECK} example ${CMAKE_SOURCE_DIR}/examples/coast ${CMAKE_BINARY_DIR}/preview-out --load-radius 1.5 -- ${ZP_RUN})
# A plug-in that leaves a callback slot empty, for the run that must fail after its outputs
# were opened.
add_library(zp_broken_plugin SHARED ${CMAKE_SOURCE_DIR}/tests/preview/broken_plugin.cpp)
target_include_directories(zp_broken_plugin PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_options(zp_broken_plugin PRIVATE ${ZA_TEST_OPTIONS})
target_link_options(zp_broken_plugin PRIVATE -static)
set_target_properties(zp_broken_plugin PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# The HTML report in real browsers: headless Chromium (playwright-core) and Firefox
# (puppeteer-core), both pinned.
add_test(NAME preview.report.browser
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/browser/run.sh ${CMAKE_BINARY_DIR}/browser-test -- ${ZP_RUN})
add_test(NAME preview.bad_input
  COMMAND ${ZP_CHECK} bad-input ${CMAKE_SOURCE_DIR}/examples/harbour ${CMAKE_BINARY_DIR}/preview-out
          --broken-plugin $<TARGET_FILE:zp_broken_plugin> -- ${ZP_RUN})
add_test(NAME preview.check
  COMMAND ${ZP_CHECK} check ${CMAKE_SOURCE_DIR}/tests/preview/fixtures ${CMAKE_SOURCE_DIR}/examples -- ${ZP_RUN})
# The SARIF logs through the SARIF multitool's validate (npm, pinned in tests/sarif).
add_test(NAME preview.sarif_validate
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/preview/sarif_validate.py ${CMAKE_BINARY_DIR}/sarif-test -- ${ZP_RUN})
add_test(NAME preview.example_sounds
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/examples/make_sounds.py --check ${CMAKE_SOURCE_DIR}/examples)
add_test(NAME preview.unicode_names
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/preview/check_unicode.py
          ${CMAKE_SOURCE_DIR}/examples/harbour ${CMAKE_BINARY_DIR}/preview-out -- ${ZP_RUN})
# The distances' bits as the unit tests pin them, from the Windows build of the geo code.
za_windows_program(geo_digest ${CMAKE_SOURCE_DIR}/tests/preview/geo_digest.cpp ${ZP_ENGINE_DIR}/geo.cpp)
target_include_directories(geo_digest PRIVATE ${ZP_ENGINE_DIR})
add_test(NAME preview.geo_digest COMMAND geo_digest)

# The preview's folders: no Windows header in engine/, the flow through it one way.
add_test(NAME preview.layout
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/preview/check_layout.py ${CMAKE_SOURCE_DIR}/tools/zone-preview)
