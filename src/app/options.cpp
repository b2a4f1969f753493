#include "app/options.h"

namespace talpo {

Options parse_options(std::span<char* const>) { return Options{}; }

}  // namespace talpo
