// Where an output's text goes as it is made: a file or a string. The summary, the table, the
// plot, the map and the exports all write to one, so that zone-preview.exe streams them to
// their files and the page keeps them as strings, and neither has to capture a FILE.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace zp {

struct TextSink {
    void (*write)(void* to, std::string_view text) = nullptr;  // null: the text goes nowhere
    void* to = nullptr;
};

inline void put(const TextSink& sink, std::string_view text) {
    if (sink.write) sink.write(sink.to, text);
}

// A file's errors stay in the file (ferror), where its writer looks for them when it closes it.
TextSink fileSink(std::FILE* file);
TextSink stringSink(std::string& text);

}  // namespace zp
