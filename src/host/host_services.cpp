#include "host/host_services.h"

#include <string.h>

HostServiceTable hostServices;
int32_t referenceNumber;


extern "C" {

int32_t ZA_CDECL DLLGetSDKVersion(void) {
    return kHostSdkVersion;
}

int32_t ZA_CDECL DLLInitPrivate(const HostServiceTable* services, int32_t number) {
    // A snapshot: later changes to the host's own table do not reach the module.
    memcpy(&hostServices, services, sizeof hostServices);
    referenceNumber = number;
    return number;
}

int32_t ZA_CDECL DLLGetReferenceNumber(void) {
    return referenceNumber;
}

}  // extern "C"
