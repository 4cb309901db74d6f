#pragma once

// The name of the sync service's pipe, which every channel to the service
// opens.
constexpr const char* ServicePipeName = "\\\\.\\pipe\\MovaroTavrino";
