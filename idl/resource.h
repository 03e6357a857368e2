// Resource identifiers of the tolvexAPICOM module; shared by the resource
// script and the C++ code that loads the resources.
#pragma once

// Type library (resource type "TYPELIB"); LoadTypeLib on the module's path
// finds the first one.
#define IDR_TYPELIB 1
// Registry script (resource type "REGISTRY") run by DllRegisterServer and
// DllUnregisterServer.
#define IDR_TOLVEXCOM 102
// String table entry: the project name.
#define IDS_PROJNAME 100
// Assembly manifest (RT_MANIFEST) from which the module's activation context
// is created; the value of ISOLATIONAWARE_MANIFEST_RESOURCE_ID.
#define IDR_MANIFEST 2
// The version information is VS_VERSION_INFO (1), as everywhere.
// A dialog template that the module carries but never shows.
#define IDD_TOLVEX_DIALOG 9
