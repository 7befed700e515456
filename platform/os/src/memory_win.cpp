#include "os/memory.h"

namespace zos {

// Windows has no write-populate advice; fresh pages fault in as they are written.
bool populate_pages(void*, size_t) {
  return false;
}

}  // namespace zos
