#pragma once

#include <cstdint>

namespace lurk::engine {

// The lifecycle hooks a component may implement. The world dispatches a hook only to the
// components whose class implements it, so a frame costs what the implementing components cost.
enum class Hook : std::uint32_t {
    Awake = 1u << 0,             // creation: once, when the component is added
    OnEnable = 1u << 1,          // activation: each time it becomes active and enabled
    Start = 1u << 2,             // once, before its first frame tick
    Update = 1u << 3,            // frame tick
    LateUpdate = 1u << 4,        // late frame tick, after every frame tick
    FixedUpdate = 1u << 5,       // physics tick, at the fixed rate
    OnDisable = 1u << 6,         // deactivation
    OnDestroy = 1u << 7,         // destruction
    OnValidate = 1u << 8,        // after a designer changed a field
    OnAnimationApplied = 1u << 9,  // after the animator wrote this component's fields
    OnPreCull = 1u << 10,        // camera stages, in this order
    OnPreRender = 1u << 11,
    OnPostRender = 1u << 12,
    OnRenderImage = 1u << 13,
    OnTriggerEnter = 1u << 14,   // a collider entered this object's trigger volume
    OnTriggerExit = 1u << 15,    // a collider left it
};

using HookMask = std::uint32_t;

constexpr HookMask operator|(Hook a, Hook b) {
    return static_cast<HookMask>(a) | static_cast<HookMask>(b);
}
constexpr bool hasHook(HookMask mask, Hook hook) {
    return (mask & static_cast<HookMask>(hook)) != 0;
}

}  // namespace lurk::engine
