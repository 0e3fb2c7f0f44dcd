/*
 * Words the result of a batch; failures are mentioned only when there are some.
 */
#include "platform/notify.h"

namespace platform {

std::string BatchEndText(int converted, int failed) {
    std::string text =
        std::to_string(converted) + (converted == 1 ? " item" : " items") + " converted";
    if (failed > 0) text += ", " + std::to_string(failed) + " failed";
    return text + ".";
}

}  // namespace platform
