// Points LOCALAPPDATA (the data folder's root) at a fresh scratch folder for one test; the old
// value comes back and the folder goes away at scope end.
#pragma once

#include "platform/platform.h"
#include "support/scratch_dir.h"

struct ScopedAppData {
    OvEnvRestore restore{"LOCALAPPDATA"};
    OvScratchDir root;

    ScopedAppData() { ov_platform_setenv("LOCALAPPDATA", root.path.c_str()); }
};
