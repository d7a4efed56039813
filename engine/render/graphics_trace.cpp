/*
 * Turns graphics operations into records that can be counted, filtered and printed by name. A
 * property set goes through tracePropertySet, which flattens the variant value into the record's
 * typed slots and appends it to the active trace. The queries scan the records in the order they
 * were appended and leave them unchanged.
 */
#include "engine/render/graphics_trace.h"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "engine/render/device.h"

namespace lurk::engine {

const char* toString(TraceOp op) {
    switch (op) {
        case TraceOp::GetTemporary: return "GetTemporary";
        case TraceOp::ReleaseTemporary: return "ReleaseTemporary";
        case TraceOp::SetRenderTarget: return "SetRenderTarget";
        case TraceOp::Viewport: return "Viewport";
        case TraceOp::Clear: return "Clear";
        case TraceOp::Blit: return "Blit";
        case TraceOp::BlitMultiTap: return "BlitMultiTap";
        case TraceOp::SetPass: return "SetPass";
        case TraceOp::DrawImmediate: return "DrawImmediate";
        case TraceOp::DrawMesh: return "DrawMesh";
        case TraceOp::SetProperty: return "SetProperty";
        case TraceOp::SetGlobalProperty: return "SetGlobalProperty";
        case TraceOp::ReadPixels: return "ReadPixels";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "?";
}

std::size_t GraphicsTrace::count(TraceOp op) const {
    return static_cast<std::size_t>(
        std::count_if(records.begin(), records.end(), [op](const auto& r) { return r.op == op; }));
}

std::vector<TraceRecord> GraphicsTrace::ofKind(TraceOp op) const {
    // The result holds copies, so it stays usable after the trace is cleared or grows.
    std::vector<TraceRecord> out;
    for (const auto& r : records) {
        if (r.op == op) out.push_back(r);
    }
    return out;
}

void GraphicsTrace::recordSetRenderTarget(const Texture* target) {
    TraceRecord r;
    r.op = TraceOp::SetRenderTarget;
    r.texture = target;
    record(std::move(r));
}

void tracePropertySet(TraceOp op, const std::string& material, int id,
                      const PropertyValue& value) {
    GraphicsTrace* trace = activeTrace();
    // Leaving before the record is built keeps the untraced path free of string copies and of the
    // name lookup.
    if (!trace) return;
    TraceRecord r;
    r.op = op;
    r.material = material;
    r.property = propertyName(id);
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            // Scalars fill x and leave the rest 0, so an int 3 is recorded as (3, 0, 0, 0).
            // Colours are recorded as set, without the linear conversion that a pass applies on
            // upload. The last branch takes the texture reference and stores its bare pointer,
            // null when none is set.
            if constexpr (std::is_same_v<T, float>) r.value = {v, 0, 0, 0};
            else if constexpr (std::is_same_v<T, int>) r.value = {static_cast<float>(v), 0, 0, 0};
            else if constexpr (std::is_same_v<T, Vector4>) r.value = v;
            else if constexpr (std::is_same_v<T, Color>) r.value = v.toVector4();
            else if constexpr (std::is_same_v<T, Matrix4x4>) r.matrix = v;
            else r.texture = v.get();
        },
        value);
    trace->record(std::move(r));
}

}  // namespace lurk::engine
