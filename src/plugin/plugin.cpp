#include <string.h>

#include "host/host_services.h"
#include "plugin/plugin_records.h"
#include "sound_object/sound_object.h"

namespace {

// The text and its NUL only: the host's bytes behind the NUL stay as they were.
template <size_t N>
void copyInfoText(char (&field)[kInfoTextSize], const char (&text)[N]) {
    static_assert(N <= kInfoTextSize, "an identification text has at most 127 characters");
    memcpy(field, text, N);
}

}  // namespace

extern "C" {

int32_t ZA_CDECL DLLInit(DLLCallbacks* callbacks, DLLInfo* info, HostContext context) {
    copyInfoText(info->name, ZA_INFO_NAME);
    copyInfoText(info->company, ZA_INFO_COMPANY);
    copyInfoText(info->author, ZA_INFO_AUTHOR);
    copyInfoText(info->date, ZA_INFO_DATE);
    copyInfoText(info->email, ZA_INFO_EMAIL);
    info->version = kInfoVersion;

    callbacks->destroyObject = DestroyObject;
    callbacks->instantiateObject = InstantiateObject;
    callbacks->timeSlice = TimeSlice;
    callbacks->readTag = ReadTag;
    callbacks->prepareObject = PrepareObject;

    // The host's verdict changes nothing: the module has no other kind to offer.
    hostRegisterObjectKind(context, kClassWorldObject, kTypeProximitySound);
    return 1;
}

void ZA_CDECL DLLKill(void) {}

}  // extern "C"
