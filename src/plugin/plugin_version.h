// Identification texts, plain macros so that the version resource can share them.
#pragma once

#define ZA_INFO_NAME "ZoneAmbience DLL"
#define ZA_INFO_COMPANY "KOVA"
#define ZA_INFO_AUTHOR "Q.Z. KOVA"
#define ZA_INFO_DATE "02/12/05 100"
#define ZA_INFO_EMAIL "zoneambience@kova.example"

#define ZA_VERSION_BINARY 1, 0, 0, 0
#define ZA_VERSION_TEXT "1.0"
