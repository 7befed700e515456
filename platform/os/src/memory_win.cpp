#include "os/memory.h"

namespace zos {

// Large pages on Windows need a privilege an ordinary user lacks.
void advise_large_pages(void*, size_t) {}

}  // namespace zos
