// A Windows host for the real DLL: loads it through the Windows loader, finds its exports,
// hands it a full service table and plays the whole road of one scenery record, checking
// every byte the DLL writes into host memory and every host call, in order, with its
// arguments. Volumes are compared as float bits: the DLL must compute in IEEE double.
//
//   test_host.exe          checks, prints failures and a closing "N passed, M failed"
//   test_host.exe --show   also prints what the host saw, for a person to read
#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "host/host_abi.h"
#include "host/service_table_builder.h"

namespace {

constexpr const char* kDllName = "KOVA_SCENE_OBJECTS_SOUND_v10.dll";
constexpr int32_t kReference = 4242;
constexpr HostContext kContext = 0xC0DE0017;
constexpr uint8_t kRecordPattern = 0x5A;
constexpr uint8_t kFreshPattern = 0xA5;
constexpr uint8_t kGuardPattern = 0xFD;
constexpr size_t kGuardBytes = 16;
constexpr int32_t kIgnoredResult = 0x100;  // what services whose result the DLL ignores answer

bool show = false;
int passed = 0;
int failed = 0;

void check(bool ok, const std::string& what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        std::printf("FAILED: %s\n", what.c_str());
    }
}

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
    char text[512];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float floatFromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// ---- The host's floating-point environment ------------------------------------------------

// The x87 control word and the SSE control and status register, as a host leaves them.
struct FpControl {
    uint16_t x87;
    uint32_t mxcsr;
};

constexpr uint16_t kX87InvalidMask = 0x0001;
constexpr uint16_t kX87ZeroDivideMask = 0x0004;
constexpr uint16_t kX87PrecisionBits = 0x0300;  // 00: 24 bits, 10: 53 bits, 11: 64 bits
constexpr uint32_t kSseFlags = 0x003F;
constexpr uint32_t kSseInvalidMask = 0x0080;
constexpr uint32_t kSseZeroDivideMask = 0x0200;

FpControl readFpControl() {
    FpControl control;
    __asm__ volatile("fnstcw %0" : "=m"(control.x87));
    __asm__ volatile("stmxcsr %0" : "=m"(control.mxcsr));
    return control;
}

// Pending exception flags are cleared first: unmasking must not raise an old one.
void writeFpControl(const FpControl& control) {
    const uint32_t mxcsr = control.mxcsr & ~kSseFlags;
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(control.x87));
    __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
}

FpControl defaultFp;  // as the process started

// The default environment with invalid-operation and divide-by-zero exceptions unmasked on
// both units, and the x87 control bits `alsoClear` cleared as well.
FpControl trappingFp(uint16_t alsoClear) {
    FpControl trapping = defaultFp;
    trapping.x87 = static_cast<uint16_t>(trapping.x87 & ~(kX87InvalidMask | kX87ZeroDivideMask | alsoClear));
    trapping.mxcsr &= ~(kSseInvalidMask | kSseZeroDivideMask | kSseFlags);
    return trapping;
}

// The MXCSR control bits in force as each service was entered, in call order.
std::vector<uint32_t> serviceControlBits;
// What a trap report names: the case running when it came.
std::string runningCase = "no case";

// Every service starts with one. The host's own float work (formatting distances and
// volumes) runs under the default environment, so that only the DLL's code meets the
// environment a test sets; the one the service was entered under is noted first.
struct HostFloatWork {
    FpControl saved = readFpControl();
    HostFloatWork() {
        serviceControlBits.push_back(saved.mxcsr & ~kSseFlags);
        writeFpControl(defaultFp);
    }
    ~HostFloatWork() { writeFpControl(saved); }
    HostFloatWork(const HostFloatWork&) = delete;
    HostFloatWork& operator=(const HostFloatWork&) = delete;
};

// A floating-point trap would end the process with nothing said; say where it came from.
LONG CALLBACK reportFloatTrap(EXCEPTION_POINTERS* exception) {
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    const bool floatTrap = (code >= 0xC000008D && code <= 0xC0000093) || code == 0xC00002B4 || code == 0xC00002B5;
    if (!floatTrap) return EXCEPTION_CONTINUE_SEARCH;
    // Inside the table of environments, an SSE trap is one failed case: the instruction runs
    // again with every exception masked, and the table goes on to show the others.
    constexpr size_t kFxsaveMxcsr = 24;
    CONTEXT* context = exception->ContextRecord;
    const bool sseTrap = code == 0xC00002B4 || code == 0xC00002B5;
    if (sseTrap && runningCase != "no case" && (context->ContextFlags & CONTEXT_EXTENDED_REGISTERS) == CONTEXT_EXTENDED_REGISTERS) {
        ++failed;
        std::printf("FAILED: %s: floating-point trap, exception 0x%08lX at %p\n", runningCase.c_str(), code,
                    exception->ExceptionRecord->ExceptionAddress);
        uint32_t mxcsr;
        std::memcpy(&mxcsr, context->ExtendedRegisters + kFxsaveMxcsr, sizeof mxcsr);
        mxcsr = (mxcsr | 0x1F80u) & ~kSseFlags;
        std::memcpy(context->ExtendedRegisters + kFxsaveMxcsr, &mxcsr, sizeof mxcsr);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    writeFpControl(defaultFp);
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCSTR>(exception->ExceptionRecord->ExceptionAddress), &module);
    char name[MAX_PATH] = "?";
    if (module) GetModuleFileNameA(module, name, sizeof name);
    std::printf("FAILED: floating-point trap, exception 0x%08lX at %p in %s (%s)\n%d passed, %d failed\n", code,
                exception->ExceptionRecord->ExceptionAddress, name, runningCase.c_str(), passed, failed + 1);
    std::fflush(stdout);
    ExitProcess(1);
}

// ---- The host's side -----------------------------------------------------------------------

struct HostObjectRecord {  // the host's record; the plug-in may use only the first field
    HostObject head;
    uint8_t hostOwned[28];
};

struct BlockRecord {
    uint8_t* start;
    uint32_t size;
    int number;
    bool live;
};

struct HostState {
    std::vector<std::string> calls;
    std::vector<BlockRecord> blocks;
    std::deque<HostObjectRecord> objects;  // addresses stay put
    std::vector<std::pair<std::string, float>> distances;  // by entry text
    std::vector<std::string> strings;                      // next ReadString texts
    size_t nextString = 0;
    int32_t nextInt = 0;
    float nextFloat = 0;
    Position* user = nullptr;
    int step = 0;
    SoundHandle nextSound = 0x5001;
    std::vector<SoundHandle> validSounds;
    int unusedSlotCalls = 0;
};
HostState host;

std::string blockName(const void* pointer) {
    for (const BlockRecord& block : host.blocks) {
        const auto* p = static_cast<const uint8_t*>(pointer);
        if (block.live && p >= block.start && p < block.start + block.size) {
            return format("B%d+%d", block.number, static_cast<int>(p - block.start));
        }
    }
    return pointer ? "frame" : "null";
}

std::string positionName(const Position* where) {
    return where == host.user ? format("user%d", host.step) : "not-the-user:" + blockName(where);
}

void record(std::string call) {
    if (show) std::printf("    host call: %s\n", call.c_str());
    host.calls.push_back(std::move(call));
}

ObjectHandle ZA_CDECL newObjectHandle(int32_t number) {
    const HostFloatWork work;
    HostObjectRecord& object = host.objects.emplace_back();
    std::memset(&object, kRecordPattern, sizeof object);
    record(format("NewObjectHandle(%d) -> H%u", number, static_cast<unsigned>(host.objects.size())));
    return &object.head;
}

int32_t ZA_CDECL registerObjectKind(HostContext context, FourCC objectClass, FourCC objectType) {
    const HostFloatWork work;
    record(format("RegisterObjectKind(0x%08X, 0x%08X, 0x%08X)", context, objectClass, objectType));
    return 1;
}

int32_t ZA_CDECL readInt(int32_t* value, TagStream stream) {
    const HostFloatWork work;
    record(format("ReadInt(%s, %u)", blockName(value).c_str(), stream));
    *value = host.nextInt;
    return 1;
}

int32_t ZA_CDECL readFloat(float* value, TagStream stream) {
    const HostFloatWork work;
    record(format("ReadFloat(%s, %u)", blockName(value).c_str(), stream));
    *value = host.nextFloat;
    return 1;
}

int32_t ZA_CDECL readString(char* buffer, int32_t maxLength, TagStream stream) {
    const HostFloatWork work;
    record(format("ReadString(%s, %d, %u)", blockName(buffer).c_str(), maxLength, stream));
    const std::string& text = host.strings.at(host.nextString++);
    std::memset(buffer, 'X', static_cast<size_t>(maxLength) + 1);  // the whole promised buffer
    const size_t length = text.size() < static_cast<size_t>(maxLength) ? text.size() : static_cast<size_t>(maxLength);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return 1;
}

bool isValid(SoundHandle sound) {
    for (SoundHandle valid : host.validSounds) {
        if (valid == sound) return true;
    }
    return false;
}

SoundHandle ZA_CDECL loadSound(const char* fileName) {
    const HostFloatWork work;
    const SoundHandle sound = host.nextSound++;
    host.validSounds.push_back(sound);
    record(format("LoadSound(\"%s\") -> 0x%X", fileName, sound));
    return sound;
}

// Any non-zero answer means valid: this host never answers 1, and its answers have a low
// byte of 0, so that a DLL reading the answer as a bool or a byte would take it for 0.
int32_t ZA_CDECL isSoundValid(SoundHandle sound) {
    const HostFloatWork work;
    const uint32_t answer = sound != 0 && isValid(sound) ? (sound % 2 ? 0x80000000u : 0x100u) : 0u;
    record(format("IsSoundValid(0x%X) -> 0x%X", sound, answer));
    return static_cast<int32_t>(answer);
}

int32_t ZA_CDECL setSoundVolume(SoundHandle sound, float volume) {
    const HostFloatWork work;
    record(format("SetSoundVolume(0x%X, 0x%08X)", sound, bitsOf(volume)));
    if (show) std::printf("      (the volume is %.9g)\n", static_cast<double>(volume));
    return kIgnoredResult;
}

int32_t ZA_CDECL setSoundPosition(SoundHandle sound, const Position* where) {
    const HostFloatWork work;
    record(format("SetSoundPosition(0x%X, %s)", sound, positionName(where).c_str()));
    return kIgnoredResult;
}

void* ZA_CDECL allocate(uint32_t size) {
    const HostFloatWork work;
    // A guard of known bytes behind every block catches writes past its end.
    auto* start = static_cast<uint8_t*>(std::malloc(size + kGuardBytes));
    std::memset(start, kFreshPattern, size);
    std::memset(start + size, kGuardPattern, kGuardBytes);
    const int number = static_cast<int>(host.blocks.size()) + 1;
    host.blocks.push_back(BlockRecord{start, size, number, true});
    record(format("Allocate(%u) -> B%d", size, number));
    return start;
}

int32_t ZA_CDECL freeBlock(void* pointer) {
    const HostFloatWork work;
    for (BlockRecord& block : host.blocks) {
        if (block.start == pointer && block.live) {
            bool guardIntact = true;
            for (size_t i = 0; i < kGuardBytes; ++i) guardIntact &= block.start[block.size + i] == kGuardPattern;
            check(guardIntact, format("nothing written past the end of block B%d", block.number));
            record(format("Free(B%d)", block.number));
            block.live = false;  // kept allocated, so an address is never reused by this host
            return 1;
        }
    }
    check(false, "Free was given a live block");
    record("Free(not-a-live-block)");
    return 0;
}

int32_t ZA_CDECL getUserPosition(Position* user, Position* other1, Position* other2) {
    const HostFloatWork work;
    ++host.step;
    std::memset(user, 0x40 + host.step, sizeof *user);
    std::memset(other1, 0x21, sizeof *other1);
    std::memset(other2, 0x22, sizeof *other2);
    host.user = user;
    check(blockName(user) == "frame" && blockName(other1) == "frame" && blockName(other2) == "frame",
          "the position records live in the update's own frame");
    check(user != other1 && user != other2 && other1 != other2, "three distinct position records");
    record(format("GetUserPosition(user%d)", host.step));
    return kIgnoredResult;
}

// A place this host cannot find gets no distance stored at all.
int32_t ZA_CDECL measureDistance(const char* entryText, const Position* from, float* feet) {
    const HostFloatWork work;
    for (const auto& [text, value] : host.distances) {
        if (text == entryText) {
            *feet = value;
            record(format("MeasureDistance(\"%s\", %s) = %.9g ft", entryText, positionName(from).c_str(),
                          static_cast<double>(value)));
            return kIgnoredResult;
        }
    }
    record(format("MeasureDistance(\"%s\", %s) = not stored", entryText, positionName(from).c_str()));
    return 0;
}

template <int Slot>
struct UnusedSlot {
    static void ZA_CDECL call() {
        ++host.unusedSlotCalls;
        record(format("slot %d, which the plug-in must never call", Slot));
    }
};

template <typename Service>
void put(HostServiceTable& table, int slot, Service service) {
    table.slots[slot] = reinterpret_cast<HostServiceSlot>(service);
}

// The slot numbers are written out here, as the host knows them, rather than taken from the
// module's own constants: a wrong constant in the module then shows up as a wrong call.
HostServiceTable makeServiceTable() {
    HostServiceTable table = buildServiceTable<UnusedSlot>({});
    put(table, 0, &newObjectHandle);
    put(table, 5, &registerObjectKind);
    put(table, 37, &readInt);
    put(table, 39, &readFloat);
    put(table, 41, &readString);
    put(table, 57, &loadSound);
    put(table, 59, &isSoundValid);
    put(table, 60, &setSoundVolume);
    put(table, 61, &setSoundPosition);
    put(table, 249, &allocate);
    put(table, 250, &freeBlock);
    put(table, 285, &getUserPosition);
    put(table, 496, &measureDistance);
    return table;
}

std::vector<std::string> takeCalls() {
    return std::exchange(host.calls, {});
}

void expectCalls(const std::string& what, const std::vector<std::string>& expected) {
    const std::vector<std::string> actual = takeCalls();
    bool same = actual == expected;
    check(same, what + ": the host calls");
    if (!same) {
        for (size_t i = 0; i < actual.size() || i < expected.size(); ++i) {
            std::printf("  %s expected: %-60s actual: %s\n", i < actual.size() && i < expected.size() && actual[i] == expected[i] ? " " : "!",
                        i < expected.size() ? expected[i].c_str() : "(none)", i < actual.size() ? actual[i].c_str() : "(none)");
        }
    }
}

// ---- The DLL's side ------------------------------------------------------------------------

struct Exports {
    int32_t(ZA_CDECL* getReferenceNumber)(void);
    int32_t(ZA_CDECL* getSdkVersion)(void);
    int32_t(ZA_CDECL* init)(DLLCallbacks*, DLLInfo*, HostContext);
    int32_t(ZA_CDECL* initPrivate)(const HostServiceTable*, int32_t);
    void(ZA_CDECL* kill)(void);
};

template <typename Function>
void bind(HMODULE module, const char* name, int ordinal, Function& function) {
    FARPROC byName = GetProcAddress(module, name);
    FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
    check(byName != nullptr, format("export %s is found by name", name));
    check(byName == byOrdinal, format("export %s is ordinal %d", name, ordinal));
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(byName));
}

bool bytesAre(const void* start, size_t count, uint8_t value) {
    const auto* bytes = static_cast<const uint8_t*>(start);
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] != value) return false;
    }
    return true;
}

void checkInfoText(const char (&field)[kInfoTextSize], const char* name, const char* text) {
    const size_t length = std::strlen(text);
    check(std::memcmp(field, text, length + 1) == 0, format("DLLInfo.%s is \"%s\"", name, text));
    check(bytesAre(field + length + 1, kInfoTextSize - length - 1, kRecordPattern),
          format("DLLInfo.%s: the host's bytes behind the NUL are untouched", name));
    if (show) std::printf("  %-8s \"%s\"\n", name, field);
}

DLLCallbacks checkBinding(const Exports& dll, HostServiceTable& table) {
    check(dll.getSdkVersion() == 200, "DLLGetSDKVersion is 200 before anything else");
    check(dll.getReferenceNumber() == 0, "DLLGetReferenceNumber is 0 before DLLInitPrivate");
    check(dll.initPrivate(&table, kReference) == kReference, "DLLInitPrivate answers the number it was given");
    check(dll.getReferenceNumber() == kReference, "DLLGetReferenceNumber gives the stored number");
    // The host's table changes after the hand-over; the DLL kept its own copy.
    HostServiceTable original = table;
    std::memset(&table, 0, sizeof table);

    DLLInfo info;
    DLLCallbacks callbacks;
    std::memset(&info, kRecordPattern, sizeof info);
    std::memset(&callbacks, kRecordPattern, sizeof callbacks);
    if (show) std::printf("DLLGetSDKVersion() = 200, DLLInitPrivate(table of 547 slots, %d), then DLLInit:\n", kReference);
    check(dll.init(&callbacks, &info, kContext) == 1, "DLLInit answers 1");
    table = original;
    expectCalls("DLLInit", {"RegisterObjectKind(0xC0DE0017, 0x776F626A, 0x40736E64)"});
    if (show) std::printf("The identification block:\n");
    checkInfoText(info.name, "name", "ZoneAmbience DLL");
    checkInfoText(info.company, "company", "KOVA");
    checkInfoText(info.author, "author", "Q.Z. KOVA");
    checkInfoText(info.date, "date", "02/12/05 100");
    checkInfoText(info.email, "email", "zoneambience@kova.example");
    check(info.version == 100, "DLLInfo.version is 100");
    if (show) std::printf("  %-8s %d\nThe registered kind: class 'wobj', type '@snd'\n", "version", info.version);

    const auto* bytes = reinterpret_cast<const uint8_t*>(&callbacks);
    const size_t slots[] = {8, 16, 24, 32, 60};
    for (size_t i = 0; i < sizeof callbacks; ++i) {
        bool slotByte = false;
        for (size_t slot : slots) slotByte |= i >= slot && i < slot + 4;
        if (!slotByte) check(bytes[i] == kRecordPattern, format("DLLCallbacks byte %u is the host's", static_cast<unsigned>(i)));
    }
    for (size_t slot : slots) {
        uint32_t address;
        std::memcpy(&address, bytes + slot, sizeof address);
        check(address != 0 && address != 0x5A5A5A5Au, format("DLLCallbacks slot at %u holds a callback", static_cast<unsigned>(slot)));
    }
    dll.kill();
    check(dll.getReferenceNumber() == kReference, "DLLKill changes nothing");
    return callbacks;
}

struct Step {
    const char* what;
    float first;
    float second;
    std::vector<std::string> expected;
    bool secondStored = true;  // false: the host finds no place for the second entry
};

void playSceneryRecord(const DLLCallbacks& dll) {
    if (show) std::printf("The host meets a wobj/@snd object: InstantiateObject, ReadTag file, dist, num_, arry, kind; PrepareObject\n");
    ObjectHandle handle = nullptr;
    dll.instantiateObject(kClassWorldObject, kTypeProximitySound, &handle);
    expectCalls("InstantiateObject", {"NewObjectHandle(4242) -> H1", "Allocate(48) -> B1"});
    check(handle == &host.objects[0].head, "the handle is the host's");
    check(bytesAre(handle->pluginRecord, 48, 0), "the new record reads all zero");

    host.strings = {"harbour", "E1=harbour.wav", "E2=bell.wav"};
    host.nextFloat = 1.0f;
    host.nextInt = 2;
    const TagStream stream = 77;
    check(dll.readTag(handle, stream, kTagFile) == 1, "file is taken");
    check(dll.readTag(handle, stream, kTagRange) == 1, "dist is taken");
    check(dll.readTag(handle, stream, kTagEntryCount) == 1, "num_ is taken");
    check(dll.readTag(handle, stream, kTagEntries) == 1, "arry is taken");
    check(dll.readTag(handle, stream, fourCC("kind")) == 0, "an unknown tag is not taken");
    expectCalls("the scenery record's tags",
                {"ReadString(B1+0, 31, 77)", "ReadFloat(B1+32, 77)", "ReadInt(B1+36, 77)", "Allocate(8) -> B2",
                 "ReadString(frame, 255, 77)", "Allocate(15) -> B3", "ReadString(frame, 255, 77)", "Allocate(12) -> B4"});
    dll.prepareObject(handle);
    expectCalls("PrepareObject", {});

    const auto* record = static_cast<const uint8_t*>(handle->pluginRecord);
    float range;
    int32_t count;
    std::memcpy(&range, record + 32, sizeof range);
    std::memcpy(&count, record + 36, sizeof count);
    check(std::strcmp(reinterpret_cast<const char*>(record), "harbour") == 0 && range == 1.0f && count == 2 && record[44] == 1,
          "the record holds file, range, count and the prepared flag");
    if (show) {
        char* const* entries;
        std::memcpy(&entries, record + 40, sizeof entries);
        std::printf("One object's record: file \"%s\", range %g nm, %d entries \"%s\", \"%s\", prepared %d\n",
                    reinterpret_cast<const char*>(record), static_cast<double>(range), count, entries[0], entries[1], record[44]);
    }

    // Volumes are the exact 1 - d / 6076, rounded to the nearest float.
    const float belowOneMile = floatFromBits(0x45BDDFFF);  // 6075.99951171875, the float below 6076
    const Step steps[] = {
        {"approach: both places out of range", 9000.0f, 12000.0f,
         {"GetUserPosition(user1)", "MeasureDistance(\"E1=harbour.wav\", user1) = 9000 ft",
          "MeasureDistance(\"E2=bell.wav\", user1) = 12000 ft"}},
        {"inside the first range", 1000.0f, 7000.0f,
         {"GetUserPosition(user2)", "MeasureDistance(\"E1=harbour.wav\", user2) = 1000 ft", "IsSoundValid(0x0) -> 0x0",
          "LoadSound(\"harbour.wav\") -> 0x5001", "SetSoundVolume(0x5001, 0x3F55DDF5)", "SetSoundPosition(0x5001, user2)",
          "MeasureDistance(\"E2=bell.wav\", user2) = 7000 ft"}},
        {"both in range: the last one's volume stands", 0.0f, 3038.0f,
         {"GetUserPosition(user3)", "MeasureDistance(\"E1=harbour.wav\", user3) = 0 ft", "IsSoundValid(0x5001) -> 0x80000000",
          "SetSoundVolume(0x5001, 0x3F800000)", "SetSoundPosition(0x5001, user3)", "MeasureDistance(\"E2=bell.wav\", user3) = 3038 ft",
          "IsSoundValid(0x5001) -> 0x80000000", "SetSoundVolume(0x5001, 0x3F000000)", "SetSoundPosition(0x5001, user3)"}},
        {"at the edge: just inside, exactly on it", belowOneMile, 6076.0f,
         {"GetUserPosition(user4)", "MeasureDistance(\"E1=harbour.wav\", user4) = 6075.99951 ft", "IsSoundValid(0x5001) -> 0x80000000",
          "SetSoundVolume(0x5001, 0x33AC93A2)", "SetSoundPosition(0x5001, user4)",
          "MeasureDistance(\"E2=bell.wav\", user4) = 6076 ft"}},
        {"the host gives NaN for the first place and no distance for the second: both out", std::nanf(""), 0.0f,
         {"GetUserPosition(user5)", "MeasureDistance(\"E1=harbour.wav\", user5) = nan ft",
          "MeasureDistance(\"E2=bell.wav\", user5) = not stored"},
         false},
        {"leaving the range: the sound is left as it was", 6100.0f, 8000.0f,
         {"GetUserPosition(user6)", "MeasureDistance(\"E1=harbour.wav\", user6) = 6100 ft",
          "MeasureDistance(\"E2=bell.wav\", user6) = 8000 ft"}},
    };
    for (const Step& step : steps) {
        if (show) std::printf("TimeSlice, %s: distances %.9g ft and %.9g ft, range 6076 ft\n", step.what,
                              static_cast<double>(step.first), static_cast<double>(step.second));
        host.distances = {{"E1=harbour.wav", step.first}};
        if (step.secondStored) host.distances.emplace_back("E2=bell.wav", step.second);
        dll.timeSlice();
        expectCalls(std::string("TimeSlice, ") + step.what, step.expected);
    }

    if (show) std::printf("DestroyObject, then one more TimeSlice:\n");
    dll.destroyObject(handle);
    expectCalls("DestroyObject", {"Free(B3)", "Free(B4)", "Free(B2)", "Free(B1)"});
    check(handle->pluginRecord == nullptr, "DestroyObject clears the handle's first field");
    check(bytesAre(host.objects[0].hostOwned, sizeof host.objects[0].hostOwned, kRecordPattern),
          "the rest of the host's object record is untouched");
    dll.timeSlice();
    expectCalls("TimeSlice after DestroyObject", {});
}

// A new proximity sound and its record: the range the host holds in nextFloat when
// withRange, then the entries and their count. Its calls are left for the caller to take.
ObjectHandle objectWithEntries(const DLLCallbacks& dll, bool withRange, const std::vector<std::string>& entries) {
    ObjectHandle handle = nullptr;
    dll.instantiateObject(kClassWorldObject, kTypeProximitySound, &handle);
    host.nextInt = static_cast<int32_t>(entries.size());
    host.strings = entries;
    host.nextString = 0;
    if (withRange) dll.readTag(handle, 1, kTagRange);
    dll.readTag(handle, 1, kTagEntryCount);
    dll.readTag(handle, 1, kTagEntries);
    return handle;
}

// Double precision in the DLL itself: rounded to float, this range would equal the distance.
void playRangeNearPointThree(const DLLCallbacks& dll) {
    if (show) std::printf("A second object, range 0.3 nm, one place at 1822.800048828125 ft, not prepared by the host:\n");
    host.nextFloat = 0.3f;
    ObjectHandle handle = objectWithEntries(dll, true, {"P=p.wav"});
    takeCalls();
    host.distances = {{"P=p.wav", 1822.800048828125f}};
    dll.timeSlice();
    expectCalls("TimeSlice with range 0.3 nm at 1822.800048828125 ft, an unprepared object, the shared sound of the first object",
                {"GetUserPosition(user7)", "MeasureDistance(\"P=p.wav\", user7) = 1822.80005 ft", "IsSoundValid(0x5001) -> 0x80000000",
                 "SetSoundVolume(0x5001, 0x325E764F)", "SetSoundPosition(0x5001, user7)"});
    dll.destroyObject(handle);
    takeCalls();
}

// Volumes where IEEE double and x87 extended precision round differently, found by an exact
// search (tests/wine/precision_cases.py): near the range's edge 1 - d / R is small, and the
// quotient's last bits decide the float. With the x87 at 64-bit precision, as this host sets
// it, a DLL computing on the x87 gives the other bits.
void playVolumesThatTellDoubleFromExtended(const DLLCallbacks& dll) {
    struct Case {
        uint32_t rangeBits;
        uint32_t distanceBits;
        uint32_t volumeBits;  // in double; extended precision gives the neighbouring float
    };
    const Case cases[] = {
        {0x3E04BB38, 0x4444E4B8, 0x32D53B6A},  // 0.12962043 nm, 787.57373 ft; extended 0x32D53B6B
        {0x3ED479EA, 0x451D97EC, 0x3333E7EC},  // 0.41499263 nm, 2521.4951 ft; extended 0x3333E7ED
        {0x3F2C5E49, 0x457FB0DB, 0x33E526D6},  // 0.67331368 nm, 4091.0535 ft; extended 0x33E526D7
        {0x3F644CB4, 0x45A95464, 0x30112314},  // 0.89179540 nm, 5418.5488 ft; extended 0x30112313
    };
    if (show) std::printf("A fourth object, ranges and distances where double and extended precision round apart:\n");
    ObjectHandle handle = objectWithEntries(dll, false, {"P=p.wav"});
    dll.prepareObject(handle);
    takeCalls();
    FpControl extended = defaultFp;
    extended.x87 = static_cast<uint16_t>(extended.x87 | kX87PrecisionBits);
    for (const Case& c : cases) {
        host.nextFloat = floatFromBits(c.rangeBits);
        dll.readTag(handle, 1, kTagRange);
        host.distances = {{"P=p.wav", floatFromBits(c.distanceBits)}};
        takeCalls();
        writeFpControl(extended);
        dll.timeSlice();
        writeFpControl(defaultFp);
        const std::vector<std::string> calls = takeCalls();
        const std::string expected = format("SetSoundVolume(0x5001, 0x%08X)", c.volumeBits);
        bool seen = false;
        for (const std::string& call : calls) seen |= call == expected;
        check(seen, format("range 0x%08X nm at 0x%08X ft: the volume is 0x%08X, rounded from double", c.rangeBits,
                           c.distanceBits, c.volumeBits));
        if (!seen) {
            for (const std::string& call : calls) std::printf("    %s\n", call.c_str());
        }
    }
    dll.destroyObject(handle);
    takeCalls();
}

// A host that runs with invalid-operation and divide-by-zero exceptions unmasked and the x87
// at 24-bit precision. The module's own NaN (a distance not stored) and the host's NaN come
// before the entries in range: no trap, the volumes of the default environment, and the
// host's control state as it was.
void playUnderTrappingFpEnvironment(const DLLCallbacks& dll) {
    if (show) std::printf("A third object under a host floating-point environment that traps on invalid and divide-by-zero:\n");
    host.nextFloat = 1.0f;
    ObjectHandle handle = objectWithEntries(dll, true, {"NAN=n.wav", "GONE=g.wav", "E1=e1.wav", "E2=e2.wav"});
    dll.prepareObject(handle);
    takeCalls();
    host.distances = {{"NAN=n.wav", std::nanf("")}, {"E1=e1.wav", 1000.0f}, {"E2=e2.wav", floatFromBits(0x45BDDFFF)}};
    const auto expected = [](int step) -> std::vector<std::string> {
        const std::string user = format("user%d", step);
        return {"GetUserPosition(" + user + ")",
                "MeasureDistance(\"NAN=n.wav\", " + user + ") = nan ft",
                "MeasureDistance(\"GONE=g.wav\", " + user + ") = not stored",
                "MeasureDistance(\"E1=e1.wav\", " + user + ") = 1000 ft",
                "IsSoundValid(0x5001) -> 0x80000000",
                "SetSoundVolume(0x5001, 0x3F55DDF5)",
                "SetSoundPosition(0x5001, " + user + ")",
                "MeasureDistance(\"E2=e2.wav\", " + user + ") = 6075.99951 ft",
                "IsSoundValid(0x5001) -> 0x80000000",
                "SetSoundVolume(0x5001, 0x33AC93A2)",
                "SetSoundPosition(0x5001, " + user + ")"};
    };

    writeFpControl(defaultFp);
    dll.timeSlice();
    expectCalls("TimeSlice under the default floating-point environment", expected(host.step));

    const FpControl trapping = trappingFp(kX87PrecisionBits);  // and the x87 at 24 bits
    writeFpControl(trapping);
    dll.timeSlice();
    const FpControl after = readFpControl();
    writeFpControl(defaultFp);
    expectCalls("TimeSlice with invalid and divide-by-zero unmasked, x87 at 24 bits: no trap, the same volumes",
                expected(host.step));
    check(after.x87 == trapping.x87 && (after.mxcsr & ~kSseFlags) == trapping.mxcsr,
          format("TimeSlice leaves the host's control state as it was: x87 0x%04X, MXCSR 0x%08X (set 0x%04X, 0x%08X)",
                 after.x87, after.mxcsr, trapping.x87, trapping.mxcsr));
    dll.destroyObject(handle);
    takeCalls();
}

// A range the scenery record gives as a signalling NaN is out of range like any NaN, also for
// a host that traps on invalid operations: the record's bits reach the DLL unchanged, as a
// host that copies the tag's four bytes would store them.
void playSignallingNaNRange(const DLLCallbacks& dll) {
    if (show) std::printf("A fifth object, its range a signalling NaN, under the trapping environment:\n");
    constexpr uint32_t kSignallingNaN = 0x7FA00001;
    std::memcpy(&host.nextFloat, &kSignallingNaN, sizeof host.nextFloat);
    ObjectHandle handle = objectWithEntries(dll, true, {"A=a.wav", "B=b.wav"});
    dll.prepareObject(handle);
    takeCalls();
    uint32_t stored;
    std::memcpy(&stored, static_cast<const uint8_t*>(handle->pluginRecord) + 32, sizeof stored);
    check(stored == kSignallingNaN, format("the record holds the signalling NaN range 0x%08X (0x%08X)", kSignallingNaN, stored));
    host.distances = {{"A=a.wav", 0.0f}, {"B=b.wav", 100.0f}};

    const FpControl trapping = trappingFp(0);
    writeFpControl(trapping);
    dll.timeSlice();
    writeFpControl(defaultFp);
    const std::string user = format("user%d", host.step);
    expectCalls("TimeSlice with a signalling NaN range, invalid unmasked: no trap, both places measured, none in range",
                {"GetUserPosition(" + user + ")", "MeasureDistance(\"A=a.wav\", " + user + ") = 0 ft",
                 "MeasureDistance(\"B=b.wav\", " + user + ") = 100 ft"});
    dll.destroyObject(handle);
    takeCalls();
}

// One table: every host floating-point environment crossed with odd ranges and distances.
// For each pair the update must not trap and must make the calls, volume bits included, of
// the default environment; every service must be entered under the host's own control bits,
// and those must stand unchanged when the update returns. The x87 control word is the host's
// throughout: the DLL runs no x87 instruction.
void playEveryFpEnvironment(const DLLCallbacks& dll) {
    constexpr uint32_t kInvalid = 0x0080, kDenormal = 0x0100, kZeroDivide = 0x0200, kOverflow = 0x0400,
                       kUnderflow = 0x0800, kInexact = 0x1000, kAllMasks = 0x1F80;
    constexpr uint32_t kRoundDown = 0x2000, kRoundUp = 0x4000, kRoundTowardZero = 0x6000;
    constexpr uint32_t kFlushToZero = 0x8000, kDenormalsAreZero = 0x0040;
    struct Environment {
        const char* name;
        uint32_t masksCleared;  // from the default's
        uint32_t alsoSet;
    };
    const Environment environments[] = {
        {"default", 0, 0},
        {"invalid unmasked", kInvalid, 0},
        {"denormal unmasked", kDenormal, 0},
        {"divide-by-zero unmasked", kZeroDivide, 0},
        {"overflow unmasked", kOverflow, 0},
        {"underflow unmasked", kUnderflow, 0},
        {"inexact unmasked", kInexact, 0},
        {"all unmasked", kAllMasks, 0},
        {"round down", 0, kRoundDown},
        {"round up", 0, kRoundUp},
        {"round toward zero", 0, kRoundTowardZero},
        {"flush-to-zero and denormals-are-zero", 0, kFlushToZero | kDenormalsAreZero},
        {"all unmasked, toward zero, flush-to-zero", kAllMasks, kRoundTowardZero | kFlushToZero | kDenormalsAreZero},
    };
    constexpr uint32_t kOneMile = 0x3F800000, kZero = 0, kInfinite = 0x7F800000, kQuietNaN = 0x7FC00000,
                       kSignallingNaN = 0x7FA00001, kSmallestDenormal = 0x00000001, kLargest = 0x7F7FFFFF,
                       kMinusInfinity = 0xFF800000, kBelowOneMile = 0x45BDDFFF;
    struct Distances {
        const char* name;
        uint32_t rangeBits;
        uint32_t firstBits;   // entry "A=a.wav"
        uint32_t secondBits;  // entry "B=b.wav"; after it, "C=c.wav" is never stored
    };
    const Distances cases[] = {
        {"signalling and quiet NaN", kOneMile, kSignallingNaN, kQuietNaN},
        {"plus and minus infinity", kOneMile, kInfinite, kMinusInfinity},
        {"negative and zero", kOneMile, 0xC2C80000 /* -100 */, kZero},
        {"denormal and the largest float", kOneMile, kSmallestDenormal, kLargest},
        {"near the range's edge", kOneMile, kBelowOneMile, 0x45BDDFFE},
        {"1 ft and 1000 ft, where other rounding modes round apart", kOneMile, 0x3F800000, 0x447A0000},
        {"range 0: negative and zero", kZero, 0xC2C80000, kZero},
        {"infinite range: minus infinity and the largest float", kInfinite, kMinusInfinity, kLargest},
        {"infinite range: infinity and zero", kInfinite, kInfinite, kZero},
        {"quiet NaN range", kQuietNaN, kZero, 0xC2C80000},
        {"signalling NaN range", kSignallingNaN, kZero, 0xC2C80000},
        {"denormal range: tiny and a huge negative distance", kSmallestDenormal, kSmallestDenormal, 0xFF7FFFFF},
        {"the largest range: denormal and the largest float", kLargest, kSmallestDenormal, kLargest},
    };

    if (show) std::printf("An object under every host floating-point environment, with odd ranges and distances:\n");
    ObjectHandle handle = objectWithEntries(dll, false, {"A=a.wav", "B=b.wav", "C=c.wav"});
    dll.prepareObject(handle);
    takeCalls();
    int pairs = 0, samePairs = 0;
    for (const Distances& c : cases) {
        host.nextFloat = floatFromBits(c.rangeBits);
        dll.readTag(handle, 1, kTagRange);
        host.distances = {{"A=a.wav", floatFromBits(c.firstBits)}, {"B=b.wav", floatFromBits(c.secondBits)}};
        takeCalls();
        std::vector<std::string> expected;
        // Every run starts with no valid sound and gets the same handle from its load: after
        // one run the DLL holds that handle, so the runs that count start alike.
        const SoundHandle nextSound = host.nextSound;
        host.validSounds.clear();
        dll.timeSlice();
        takeCalls();
        for (const Environment& environment : environments) {
            FpControl set = defaultFp;
            set.mxcsr = ((defaultFp.mxcsr & ~environment.masksCleared) | environment.alsoSet) & ~kSseFlags;
            runningCase = format("%s, %s (MXCSR 0x%04X)", c.name, environment.name, set.mxcsr);
            host.validSounds.clear();
            host.nextSound = nextSound;
            const int step = host.step;
            serviceControlBits.clear();
            writeFpControl(set);
            dll.timeSlice();
            const FpControl after = readFpControl();
            writeFpControl(defaultFp);
            host.step = step;  // the same names for the user's position in every run
            std::vector<std::string> calls = takeCalls();
            ++pairs;
            if (expected.empty()) expected = calls;
            bool ok = calls == expected;
            check(ok, runningCase + ": the calls and volumes of the default environment");
            bool servicesUnderHost = !serviceControlBits.empty();
            for (uint32_t bits : serviceControlBits) servicesUnderHost &= bits == set.mxcsr;
            check(servicesUnderHost, runningCase + ": every service entered under the host's control bits");
            check((after.mxcsr & ~kSseFlags) == set.mxcsr && after.x87 == set.x87,
                  format("%s: the control bits stand after the update (MXCSR 0x%04X, x87 0x%04X)", runningCase.c_str(),
                         after.mxcsr & ~kSseFlags, after.x87));
            ok &= servicesUnderHost && (after.mxcsr & ~kSseFlags) == set.mxcsr;
            samePairs += ok;
            if (!ok || (show && &environment == &environments[0])) {
                for (size_t i = 0; i < calls.size() || i < expected.size(); ++i) {
                    std::printf("    %-56s %s\n", i < expected.size() ? expected[i].c_str() : "(none)",
                                i < calls.size() ? calls[i].c_str() : "(none)");
                }
            }
        }
    }
    runningCase = "no case";
    if (show) std::printf("  %d pairs of environment and distances, %d as under the default environment\n", pairs, samePairs);
    dll.destroyObject(handle);
    takeCalls();
}

}  // namespace

int main(int argc, char** argv) {
    show = argc > 1 && std::strcmp(argv[1], "--show") == 0;
    defaultFp = readFpControl();
    AddVectoredExceptionHandler(1, &reportFloatTrap);
    HMODULE module = LoadLibraryA(kDllName);
    if (!module) {
        std::printf("FAILED: LoadLibrary(%s): error %lu\n0 passed, 1 failed\n", kDllName, GetLastError());
        return 1;
    }
    Exports dll{};
    bind(module, "DLLGetReferenceNumber", 1, dll.getReferenceNumber);
    bind(module, "DLLGetSDKVersion", 2, dll.getSdkVersion);
    bind(module, "DLLInit", 3, dll.init);
    bind(module, "DLLInitPrivate", 4, dll.initPrivate);
    bind(module, "DLLKill", 5, dll.kill);
    if (failed == 0) {
        HostServiceTable table = makeServiceTable();
        const DLLCallbacks callbacks = checkBinding(dll, table);
        playSceneryRecord(callbacks);
        playRangeNearPointThree(callbacks);
        playUnderTrappingFpEnvironment(callbacks);
        playVolumesThatTellDoubleFromExtended(callbacks);
        playSignallingNaNRange(callbacks);
        playEveryFpEnvironment(callbacks);
        check(host.unusedSlotCalls == 0, "no slot outside the thirteen services is called");
        for (const BlockRecord& block : host.blocks) check(!block.live, format("block B%d is given back", block.number));
    }
    FreeLibrary(module);
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
