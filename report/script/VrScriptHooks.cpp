/*
 * Holds the one script hooks object, created on first use.
 */
#include "report/script/VrScriptHooks.h"

TVeroScriptHooks& ScriptHooks() {
    static TVeroScriptHooks hooks;
    return hooks;
}
