#include "app/renderer.h"

#include <gtest/gtest.h>

namespace app {
namespace {

// The lighter profile is for CPU rasterisers only; a GPU keeps full quality.
TEST(SoftwareRasteriser, IsToldFromTheRendererString) {
    struct Case {
        const char* renderer;
        bool software;
    };
    for (const Case& c : {
             Case{"llvmpipe (LLVM 15.0.6, 256 bits)", true},
             Case{"softpipe", true},
             Case{"Software Rasterizer", true},
             Case{"SWR (LLVM 12.0.0, 256 bits)", true},
             Case{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
             Case{"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
             Case{"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
             Case{"", false},
         })
        EXPECT_EQ(isSoftwareRasteriser(c.renderer), c.software) << c.renderer;
}

}  // namespace
}  // namespace app
