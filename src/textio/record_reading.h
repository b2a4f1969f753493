// Reading one record: a line from the console input side (or the file it is
// connected to), or the scratch record's single 64-character record.
#pragma once

#include <string_view>

#include "textio/runtime.h"

namespace talpo {

// The next record of the current connection, without its line end; the
// position is set to 0. End of input sets the connection's end-of-input mark
// and raises IO-09 "end of file"; a read after that mark is IO-16; a failed
// read is IO-09 with the system text; a read cut short by the console
// interrupt is KO-05. The view lives until the next record is read.
std::string_view read_record(Runtime& rt);

}  // namespace talpo
