// The trace's lines, the names of pointers and the dumps of host memory (session_trace.h).
#include "session_trace.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <set>
#include <utility>

#include "sound_object/sound_object.h"
#include "strict_host.h"

namespace session {

std::string* trace = nullptr;

std::string format(const char* pattern, ...) {
    char text[512];
    va_list args;
    va_start(args, pattern);
    vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

void line(const std::string& text) {
    *trace += text;
    *trace += '\n';
}

std::string hex(uint32_t value) { return format("0x%08X", value); }

std::string escaped(const void* start, size_t count) {
    const auto* bytes = static_cast<const uint8_t*>(start);
    std::string text = "\"";
    for (size_t i = 0; i < count;) {
        size_t run = 1;
        while (i + run < count && bytes[i + run] == bytes[i]) ++run;
        if (run >= 8) {
            text += format("{%02X*%u}", bytes[i], static_cast<unsigned>(run));
            i += run;
            continue;
        }
        const uint8_t c = bytes[i++];
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '{') {
            text += static_cast<char>(c);
        } else {
            text += format("\\x%02X", c);
        }
    }
    return text + "\"";
}

namespace {

std::string withOffset(std::string name, ptrdiff_t offset) {
    return offset ? name + format("+%d", static_cast<int>(offset)) : name;
}

}  // namespace

std::string pointerName(const void* pointer) {
    if (!pointer) return "null";
    const auto* at = static_cast<const uint8_t*>(pointer);
    if (const auto* block = blockHolding(pointer)) return withOffset(format("B%d", block->second.number), at - block->first);
    for (size_t i = 0; i < host->objects.size(); ++i) {
        const auto* object = reinterpret_cast<const uint8_t*>(host->objects[i]);
        if (at >= object && at < object + sizeof(HostObject)) return withOffset(format("H%u", static_cast<unsigned>(i + 1)), at - object);
    }
    const Position* const records[] = {host->user, host->others[0], host->others[1]};
    const char* const recordNames[] = {"user", "other1", "other2"};
    for (int i = 0; i < 3; ++i) {
        const auto* record = reinterpret_cast<const uint8_t*>(records[i]);
        if (record && at >= record && at < record + sizeof(Position)) return withOffset(recordNames[i], at - record);
    }
    if (host->serviceFrame && pointer > host->serviceFrame && pointer < host->eventFrame) return "frame";
    return "elsewhere";
}

// What the host can see of the module after a call into it: each handle's field, and the
// records, arrays and texts in blocks it reaches, read only where a live block of the right
// size holds them. Written when it differs from what was last written.
void traceState() {
    std::string state;
    std::set<const uint8_t*> reached;
    auto live = [](const void* pointer, uint32_t size) {
        auto found = host->liveBlocks.find(static_cast<const uint8_t*>(pointer));
        return found != host->liveBlocks.end() && (size == 0 || found->second.size == size);
    };
    std::string handles = "  = handles";
    for (HostObject* object : host->objects) {
        handles += ' ';
        handles += object->pluginRecord == reinterpret_cast<void*>(kStaleHostField) ? "stale" : pointerName(object->pluginRecord);
    }
    state += handles + "\n";
    for (HostObject* object : host->objects) {
        const void* pointer = object->pluginRecord;
        if (!live(pointer, sizeof(SoundObject))) continue;
        const auto* record = static_cast<const SoundObject*>(pointer);
        const auto* bytes = static_cast<const uint8_t*>(pointer);
        reached.insert(bytes);
        state += "  = " + pointerName(record) + " file " + escaped(record->fileName, sizeof record->fileName) + " range " +
                 hex(bitsOf(&record->rangeNm)) + format(" count %d entries ", record->entryCount) + pointerName(record->entries) +
                 format(" prepared %u tail ", record->prepared) +
                 escaped(bytes + offsetof(SoundObject, prepared) + 1, sizeof(SoundObject) - offsetof(SoundObject, prepared) - 1) + "\n";
        if (!live(record->entries, 0)) continue;
        const auto* array = reinterpret_cast<const uint8_t*>(record->entries);
        reached.insert(array);
        const uint32_t slots = host->liveBlocks[array].size / sizeof(char*);
        std::string list = "  = " + pointerName(array) + " [";
        for (uint32_t i = 0; i < slots; ++i) {
            if (i) list += ' ';
            list += pointerName(record->entries[i]);
        }
        state += list + "]\n";
        for (uint32_t i = 0; i < slots; ++i) {
            const char* text = record->entries[i];
            if (!live(text, 0)) continue;
            reached.insert(reinterpret_cast<const uint8_t*>(text));
            state += "  = " + pointerName(text) + " text " + escaped(text, host->liveBlocks[reinterpret_cast<const uint8_t*>(text)].size) + "\n";
        }
    }
    std::string loose;
    for (const auto& [start, block] : host->liveBlocks) {
        if (!reached.count(start)) loose += format(" B%d(%u)", block.number, block.size);
    }
    if (!loose.empty()) state += "  = blocks no record reaches:" + loose + "\n";
    if (state != host->lastState) {
        *trace += state;
        host->lastState = state;
    }
}

void traceRecords(const DLLCallbacks* callbacks, const DLLInfo* info) {
    const char* const fields[] = {"name", "company", "author", "date", "email"};
    for (int i = 0; i < 5; ++i) line(format("  = DLLInfo %s ", fields[i]) + escaped(info->name + i * kInfoTextSize, kInfoTextSize));
    line("  = DLLInfo version " + hex(static_cast<uint32_t>(info->version)));
    const std::pair<const void*, const char*> known[] = {
        {reinterpret_cast<const void*>(module->destroyObject), "DestroyObject"},
        {reinterpret_cast<const void*>(module->instantiateObject), "InstantiateObject"},
        {reinterpret_cast<const void*>(module->timeSlice), "TimeSlice"},
        {reinterpret_cast<const void*>(module->readTag), "ReadTag"},
        {reinterpret_cast<const void*>(module->prepareObject), "PrepareObject"},
    };
    std::string words = "  = DLLCallbacks";
    const auto* bytes = reinterpret_cast<const uint8_t*>(callbacks);
    for (size_t at = 0; at < sizeof(DLLCallbacks); at += 4) {
        const void* word;
        memcpy(&word, bytes + at, sizeof word);
        const char* name = nullptr;
        for (const auto& [address, callback] : known) {
            if (word == address) name = callback;
        }
        words += ' ';
        words += name ? name : format("%02X%02X%02X%02X", bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]);
    }
    line(words);
}

}  // namespace session
