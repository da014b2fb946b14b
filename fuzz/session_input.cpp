// The operands of a session's events (session_input.h gives the encoding).
#include "session_input.h"

namespace session {

std::optional<QueuedText> decodeText(Input& in) {
    const uint8_t mode = in.byte() % 4;
    if (mode == 0) return std::nullopt;
    if (mode == 1) {
        std::string text(in.byte(), '\0');
        for (char& c : text) c = static_cast<char>(in.byte());
        return QueuedText{text, false};
    }
    // The unterminated text fills whatever room it is given, so it is made long enough.
    const size_t length = mode == 2 ? in.u16() % 1024 : 1024;
    uint8_t fill = in.byte();
    if (mode == 3 && fill == 0) fill = 'n';
    std::string text(length, static_cast<char>(fill));
    const size_t equals = in.u16();
    if (equals < length) text[equals] = '=';
    return QueuedText{text, mode == 3};
}

std::optional<int32_t> decodeInt(Input& in) {
    switch (in.byte() % 3) {
        case 1: return static_cast<int32_t>(in.u32());
        case 2: return static_cast<int8_t>(in.byte());
        default: return std::nullopt;
    }
}

std::optional<uint32_t> decodeFloat(Input& in) {
    switch (in.byte() % 3) {
        case 0: return std::nullopt;
        case 1: return in.u32();
        default: {
            const float value = static_cast<float>(in.byte()) / 8.0f;
            return bitsOf(&value);
        }
    }
}

FourCC decodeTag(Input& in) {
    const uint8_t choice = in.byte();
    if (choice >= 0xF0) return in.u32();
    static constexpr FourCC kTags[] = {kTagFile, kTagRange, kTagEntryCount, kTagEntries};
    return kTags[choice % 4];
}

ObjectHandle decodeHandle(Input& in, const std::vector<HostObject*>& given) {
    const size_t choice = in.byte() % (given.size() + 1);
    return choice < given.size() ? given[choice] : nullptr;
}

}  // namespace session
