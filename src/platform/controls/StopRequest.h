#pragma once
// The program's stop request, as the components' own waits see it. The platform layer knows
// nothing of the program's globals, so the program hands over its flag once; a component wait
// that finds it set gives up what it waits for instead of waiting out its time limit.
void SetStopRequestFlag(const bool* flag);
// True while the handed-over flag is set; false when no flag was handed over.
bool StopRequested();
