#include "calls_text.h"

#include "numbers.h"

namespace zp {

std::string fourCCText(FourCC code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((code >> shift) & 0xFF);
        text += (c >= 33 && c < 127) ? c : '?';
    }
    return text;
}

void appendCalls(std::string& out, const std::vector<CallEvent>& events, const PreviewHost& host) {
    const size_t start = out.size();
    // A call spelt as the one before it is counted instead: "free x101".
    size_t last = std::string::npos, lastLength = 0, repeats = 1;
    const auto countRepeats = [&] {
        if (repeats > 1) out += " x" + std::to_string(repeats);
        repeats = 1;
    };
    for (size_t i = 0; i < events.size(); ++i) {
        const CallEvent& e = events[i];
        const size_t before = out.size();
        if (out.size() > start) out += ' ';
        const size_t at = out.size();
        switch (e.service) {
        case Service::MeasureDistance: {
            if (e.place < 0) {
                out += "d?";
                break;
            }
            size_t j = i;
            while (j + 1 < events.size() && events[j + 1].service == Service::MeasureDistance &&
                   events[j + 1].place == events[j].place + 1)
                ++j;
            out += 'd';
            out += std::to_string(e.place + 1);
            if (j > i) {
                out += '-';
                out += std::to_string(events[j].place + 1);
            }
            i = j;
            break;
        }
        case Service::GetUserPosition: out += "user"; break;
        case Service::IsSoundValid:
            out += "valid(" + std::to_string(e.handle) + ")=" + std::to_string(e.result);
            break;
        case Service::LoadSound:
            out += "load(" + (e.load >= 0 ? host.loads()[static_cast<size_t>(e.load)].name : std::string()) + ")=" +
                   std::to_string(e.result);
            break;
        case Service::SetSoundVolume:
            out += "vol(" + std::to_string(e.handle) + ",";
            appendFixed(out, static_cast<double>(e.value), 6);
            out += ")";
            break;
        case Service::SetSoundPosition:
            out += "pos(" + std::to_string(e.handle) + ")";
            if (!e.atUser) out += "@elsewhere";
            break;
        case Service::Allocate: out += "alloc(" + std::to_string(e.handle) + ")"; break;
        case Service::Free: out += "free"; break;
        case Service::ReadInt: out += "readint"; break;
        case Service::ReadFloat: out += "readfloat"; break;
        case Service::ReadString: out += "readstring(" + std::to_string(static_cast<int32_t>(e.handle)) + ")"; break;
        case Service::RegisterObjectKind:
            out += "register(" + fourCCText(e.handle) + "," + fourCCText(e.extra) + ")";
            break;
        case Service::NewObjectHandle: out += "newhandle"; break;
        case Service::OtherSlot: out += "slot(" + std::to_string(e.handle) + ")"; break;
        }
        const size_t length = out.size() - at;
        if (last != std::string::npos && length == lastLength && out.compare(at, length, out, last, lastLength) == 0) {
            out.resize(before);
            ++repeats;
            continue;
        }
        if (repeats > 1) {
            const std::string count = " x" + std::to_string(repeats);
            out.insert(before, count);
            repeats = 1;
            last = at + count.size();
        } else {
            last = at;
        }
        lastLength = length;
    }
    countRepeats();
    if (out.size() == start) out += '-';
}

}  // namespace zp
