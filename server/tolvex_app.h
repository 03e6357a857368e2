#pragma once
// The library's application object: starts and stops the COM module.

#include "platform/app.h"

class CTolvexAPICOMApp final : public platform::WinApp {
public:
    BOOL InitInstance() override;
    int ExitInstance() override;
};
