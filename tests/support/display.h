#pragma once
// A display for the tests and benchmarks that open a real window: the one in
// DISPLAY, else a private Xvfb started for the length of the object.

#include <sys/types.h>

namespace testsupport {

class TestDisplay {
  public:
    TestDisplay() = default;
    ~TestDisplay();
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;

    // True when DISPLAY names a server or an Xvfb of our own could be
    // started (DISPLAY then points at it, until the object goes). Also
    // keeps Mesa's software driver loaded, see keepMesaLoaded.
    bool ensure();

    // Whether the run insists on a display (STUNTRUN_REQUIRE_DISPLAY=1, as
    // the CI run sets): a test must then fail where it would skip.
    static bool required();

  private:
    bool startXvfb();
    pid_t pid_ = -1;
};

// Mesa unloads its software driver when the window closes. LeakSanitizer
// could then not name the library that its leftovers came from, and the
// suppressions (tests/app/lsan.supp) could not match them; keep it mapped.
void keepMesaLoaded();

}  // namespace testsupport
