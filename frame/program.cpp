#include "frame/program.h"

namespace easter {

int start_program() { return 0; }

}  // namespace easter
