/*
 * Wraps a step so that a raised EOAKException becomes its answer, while other exceptions pass
 * through to the caller.
 */
#include "testing/db/OAKTestUtil.h"

bool RegisterOAKChildStep(const std::string& name, TChildStep step) {
    return RegisterChildStep(name, [step = std::move(step)](const std::vector<std::string>& args) {
        try {
            return step(args);
        } catch (const EOAKException& e) {
            return "error " + std::to_string(e.GetNativeError());
        }
    });
}
