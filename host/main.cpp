// Process entry. The shipped program reads no arguments; the automation build
// (LUMETRA_AUTOMATION) also honours --automation for WebDriver sessions.
#include "host/app/run.h"

#include <cstring>

#ifdef LUMETRA_AUTOMATION
int main(int argc, char** argv) {
  lumetra::app::RunOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
  }
  lumetra::app::run(options);
}
#else
int main() { lumetra::app::run(); }
#endif
