#include "text_sink.h"

namespace zp {

TextSink fileSink(std::FILE* file) {
    return {[](void* to, std::string_view text) { std::fwrite(text.data(), 1, text.size(), static_cast<std::FILE*>(to)); }, file};
}

TextSink stringSink(std::string& text) {
    return {[](void* to, std::string_view more) { static_cast<std::string*>(to)->append(more); }, &text};
}

}  // namespace zp
