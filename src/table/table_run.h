// The whole run of the program: the dialogue, the grid from -6 to 0 and the
// table written to TALPO.OUT.
#pragma once

namespace talpo {

class Runtime;

// Asks for the point count and the mode code on the console, connects file
// channel 1 to "TALPO.OUT" and writes one record per grid point. Every failure
// leaves as an EarlyEnd; a return is the normal end of the run.
void table_run(Runtime& rt);

}  // namespace talpo
