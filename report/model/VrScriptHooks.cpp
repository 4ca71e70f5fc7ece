/*
 * Keeps one hook table per process, built on first call.
 */
#include "report/model/VrScriptHooks.h"

TVeroScriptHooks& ScriptHooks() {
    static TVeroScriptHooks hooks;
    return hooks;
}
