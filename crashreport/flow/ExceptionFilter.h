#pragma once

class TIQEException;

// Chooses the exception's filter (F1 when F1Classes names its class or an ancestor, else F2 by
// F2Classes, else the general one) and sets from it what the handling does: bug report,
// screenshot, thread pausing, handlers, the box's variant and its assistant.
void ApplyExceptionFilter(TIQEException& exception);
