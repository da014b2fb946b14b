# Copies the wasm preset's zone-preview.html beside zone-preview.exe, or says why it cannot.
#   cmake -DPAGE=FROM -DTO=TO -P page_beside.cmake
if(EXISTS "${PAGE}")
  file(COPY_FILE "${PAGE}" "${TO}" ONLY_IF_DIFFERENT)
else()
  # A copy left from an earlier build would go into reports unseen.
  file(REMOVE "${TO}")
  message(WARNING "${PAGE} is not built, so zone-preview.exe has no zone-preview.html beside it and --report cannot write "
                  "a report: build the wasm preset first (cmake --preset wasm && cmake --build --preset wasm), "
                  "then this one again")
endif()
