// Compiled into every library whose bytes depend on doubles, with that
// library's own flags: the build stops where the compiler would keep double
// temporaries wider than binary64 (the x87's 80-bit registers), since a
// result rounded twice, first to 64 bits and then to 53, changes the table.
#include <cfloat>

static_assert(FLT_EVAL_METHOD == 0,
              "talpo needs every double operation rounded to binary64 (FLT_EVAL_METHOD == 0), and this "
              "configuration keeps wider temporaries; on 32-bit x86 build with -msse2 -mfpmath=sse, and "
              "never with -mfpmath=387");
