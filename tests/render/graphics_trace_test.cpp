/*
 * Attaches a recording object to the null graphics device, issues draws, clears and property
 * changes, then checks what was recorded. The device is handed a pointer to a local trace, so each
 * test detaches it again before that object goes out of scope. The records stay readable after
 * detaching; they are compared once as an ordered list and then kind by kind for their details.
 */
#include "engine/render/graphics_trace.h"

#include <gtest/gtest.h>

#include "engine/render/graphics.h"
#include "engine/render/material.h"
#include "render_test_support.h"

namespace lurk::engine {
namespace {

using test::NullTest;

TEST_F(NullTest, TraceRecordsTheOperationsInOrder) {
    Material bloom(Shader::find("Hidden/Immediate"));
    bloom.setName("Bloom");
    RenderTexture a(8, 8, 0), b(8, 8, 0);
    GraphicsTrace trace;
    // Attached only after the material is named and the targets exist, so the expected list can
    // start with the first property set.
    device->setTrace(&trace);

    bloom.setFloat("_BloomIntensity", 2.0f);
    Graphics::blit(&a, &b, bloom, 1);
    Graphics::blitMultiTap(&a, &b, bloom, {{{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}});
    Graphics::blit(&b, nullptr);
    RenderTexture::setActive(&a);
    GL::clear(true, true, Color::green());
    Shader::setGlobalTexture("_MainTex", &b);
    device->setTrace(nullptr);

    std::vector<TraceOp> ops;
    for (const auto& r : trace.records) {
        // Target and pass changes come along with other calls, so they are left out of the order
        // check; passes are counted at the end instead.
        if (r.op != TraceOp::SetRenderTarget && r.op != TraceOp::SetPass) ops.push_back(r.op);
    }
    EXPECT_EQ(ops, (std::vector<TraceOp>{TraceOp::SetProperty, TraceOp::Blit,
                                         TraceOp::BlitMultiTap, TraceOp::Blit, TraceOp::Clear,
                                         TraceOp::SetGlobalProperty}));
    auto blits = trace.ofKind(TraceOp::Blit);
    ASSERT_EQ(blits.size(), 2u);
    EXPECT_EQ(blits[0].source, &a);
    EXPECT_EQ(blits[0].dest, &b);
    EXPECT_EQ(blits[0].material, "Bloom");
    EXPECT_EQ(blits[0].pass, 1);
    EXPECT_EQ(blits[1].material, "") << "plain copy";
    EXPECT_EQ(blits[1].dest, nullptr) << "to the screen";
    auto taps = trace.ofKind(TraceOp::BlitMultiTap);
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0].taps[3], (Vector2{1, -1}));
    EXPECT_EQ(taps[0].pass, -1);
    EXPECT_EQ(trace.ofKind(TraceOp::SetProperty)[0].property, "_BloomIntensity");
    EXPECT_FLOAT_EQ(trace.ofKind(TraceOp::SetProperty)[0].value.x, 2.0f);
    EXPECT_EQ(trace.ofKind(TraceOp::Clear)[0].texture, &a);
    EXPECT_EQ(trace.ofKind(TraceOp::SetGlobalProperty)[0].texture, &b);
    // The blit with pass 1 adds one, the multi-tap with pass -1 runs both passes of its shader,
    // the plain copy adds one: 1 + 2 + 1 = 4.
    EXPECT_EQ(trace.count(TraceOp::SetPass), 4u) << "one pass, then both passes, then the copy";
}

TEST_F(NullTest, DetachedTraceSeesNothing) {
    GraphicsTrace trace;
    device->setTrace(&trace);
    device->setTrace(nullptr);
    RenderTexture a(8, 8, 0);
    Graphics::blit(nullptr, &a);
    Material m(Shader::find("Hidden/BlitCopy"));
    m.setFloat("_X", 1.0f);
    EXPECT_TRUE(trace.records.empty());
    EXPECT_EQ(activeTrace(), nullptr);
}

}  // namespace
}  // namespace lurk::engine
