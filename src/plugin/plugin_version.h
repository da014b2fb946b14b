// Identification texts, plain macros so that the version resource can share them. The
// release's version is not here: za_version.h, made from the file VERSION, has it.
#pragma once

#define ZA_INFO_NAME "ZoneAmbience DLL"
#define ZA_INFO_COMPANY "KOVA"
#define ZA_INFO_AUTHOR "Q.Z. KOVA"
#define ZA_INFO_DATE "02/12/05 100"
#define ZA_INFO_EMAIL "zoneambience@kova.example"
