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

// Where a test gets no display: it fails when the run insists on one
// (TestDisplay::required), else it is skipped. Either way it returns.
// WHY is what is streamed after FAIL() or GTEST_SKIP().
#define STUNTRUN_NO_DISPLAY(WHY)                    \
    do {                                            \
        if (::testsupport::TestDisplay::required()) \
            FAIL() << WHY;                          \
        GTEST_SKIP() << WHY;                        \
    } while (0)
