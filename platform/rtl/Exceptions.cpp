/*
 * Ends an operation by throwing EAbort with a fixed message.
 */
#include "platform/rtl/Exceptions.h"

void Abort() { throw EAbort("Operation aborted"); }
