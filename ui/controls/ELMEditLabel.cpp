// The plain label bound to an edit, kept apart from the library's headers whose bevel names the
// standard controls' unit uses too.
#include "platform/gui/StdCtrls.h"

TControl* CreateEditLabel(TComponent* Owner) { return new TLabel(Owner); }
