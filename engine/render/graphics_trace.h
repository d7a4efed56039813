#pragma once

// A record of the module's high-level graphics operations, for tests of call sequences:
//
//   GraphicsTrace trace;
//   device->setTrace(&trace);
//   effect.onRenderImage(source, destination);
//   EXPECT_EQ(trace.count(TraceOp::Blit), 3u);
//   device->setTrace(nullptr);
//
// Recording happens whatever the backend. With no trace attached the recording code costs one
// pointer test and allocates nothing. Texture pointers in records identify textures only; they
// are never dereferenced by the trace and may dangle once the texture is gone.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/math/math.h"
#include "engine/render/render_texture.h"
#include "engine/render/shader_properties.h"

namespace lurk::engine {

enum class TraceOp {
    GetTemporary,       // texture, descriptor
    ReleaseTemporary,   // texture, descriptor
    SetRenderTarget,    // texture (null = screen)
    Viewport,           // rect
    Clear,              // clearColor, clearDepth, color
    Blit,               // source, dest (null = screen), material ("" = plain copy), pass
    BlitMultiTap,       // source, dest, material, pass (-1), taps
    SetPass,            // material, pass
    DrawImmediate,      // count = vertices, topology
    DrawMesh,           // count = indices, pass = sub-mesh, topology
    SetProperty,        // material, property, value / matrix / texture
    SetGlobalProperty,  // property, value / matrix / texture
    ReadPixels,         // texture read from (null = screen), rect
};
const char* toString(TraceOp op);

struct TraceRecord {
    TraceOp op = TraceOp::Blit;
    const Texture* texture = nullptr;  // temporaries, render target, texture properties
    const Texture* source = nullptr;   // blits
    const Texture* dest = nullptr;     // blits (null = screen)
    std::string material;              // material name
    std::string property;              // property name
    int pass = 0;
    RenderTextureDescriptor descriptor;
    Vector4 value;                     // float in x, int in x, vector, colour as (r, g, b, a)
    Matrix4x4 matrix;
    std::array<Vector2, 4> taps{};
    PixelRect rect;
    Color color;
    bool clearColor = false;
    bool clearDepth = false;
    int count = 0;
    Topology topology = Topology::Triangles;
};

class GraphicsTrace {
public:
    std::vector<TraceRecord> records;

    void clear() { records.clear(); }
    std::size_t count(TraceOp op) const;
    // The records of one kind, in order.
    std::vector<TraceRecord> ofKind(TraceOp op) const;

    void record(TraceRecord r) { records.push_back(std::move(r)); }
    void recordSetRenderTarget(const Texture* target);
};

// Records a property set (TraceOp::SetProperty of `material`, or TraceOp::SetGlobalProperty with
// an empty material) on the active trace; nothing without one.
void tracePropertySet(TraceOp op, const std::string& material, int id, const PropertyValue& value);

}  // namespace lurk::engine
