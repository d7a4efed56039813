// The projection camera's mesh path (Pannini, AdaptivePannini, Stereospherical). The mesh is a
// surface around the camera's centre in the camera's own frame; the observer's view-projection
// "ObserverViewProj" places each point on the screen (the model matrix is not used), and the
// fragment looks the point up in the source through the painter's "PainterViewProj". The
// painter's clip position is linear in the surface point, so the vertex works it out (already
// mapped from clip space to uv, up to the divide) and the rasteriser interpolates it
// perspective-correct: each fragment gets the painter position of its own point of the mesh's
// flat cells (the same as transforming the interpolated point, within rounding) and only
// divides. The look-up stays exact for every point, and the picking
// mappings of the component (same surface, same matrices) find what is drawn.
//   pass 0  plain sampling (point or bilinear, as the component set the source)
//   pass 1  distorted bilinear
//   pass 2  distorted bilinear, faster variant
//   pass 3  uniform bilinear
//   passes 4 to 7  the same four without depth test or depth writes, for a mesh whose covering
//                  part is drawn alone (nothing else can show in front of it)
//   pass 8, 9      passes 0 and 4 for a bilinear source, adding an additive layer at the same
//                  uv: source + "_AdditiveLayerTex" x "_AdditiveLayerFactor" (rgb; alpha the
//                  source's), the last step of the image hook before (light shafts) folded in
@shader "Hidden/Orvix/StereoShapeProj"
@property Intensity vector 1 1 0 0
@property SampleRatio float 1
@property SampleSize vector 0 0 0 0
@property SampleAspect float 1
@property SubSampleDistance float 0.70721357
@property _AdditiveLayerTex texture black
@property _AdditiveLayerFactor vector 0 0 0 0
@property _AdditiveLayerRange vector 0 1 0 0
// "_MainTex" is no property: the component binds the source as a global for its draw.

@common
// The surface point in the painter's clip space, as (0.5 (x + w), 0.5 (y + w), w): divided by
// its last component it is the point's uv in the source (the clip z is never needed).
VARYING vec3 v_painter;
uniform mat4 ObserverViewProj;
uniform mat4 PainterViewProj;
#ifdef LURK_FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _MainTex_TexelSize;
uniform vec4 Intensity;          // (intensity factor, intensity factor, 0, 0)
uniform float SampleRatio;       // source texels per final pixel along x
uniform vec4 SampleSize;         // (1 / source width, 1 / source height, 0, 0)
uniform float SampleAspect;      // source width / height
uniform float SubSampleDistance; // 1 / filterSharpen
uniform sampler2D _AdditiveLayerTex;
uniform vec4 _AdditiveLayerFactor; // (r, g, b, unused)
uniform vec4 _AdditiveLayerRange;  // (lowest, highest, 1 = the source's format clamps, 0)

// The source sampled at uv (bilinear) with the layer added, as sampling the sum drawn at full
// size would give it: that sum is stored texel by texel in the source's format, which clamps
// (8 bits: 0 to 1), so where a texel's sum leaves the range, the part beyond it is taken off
// again, blended from the four texels around uv like the sample. Clamping after blending
// instead would brighten the edges of whatever the sum saturates. Where nothing saturates the
// result is the source's own sample plus the layer. The layer is far smoother than the source
// (several source texels per layer texel): one tap at uv stands for its value at the four.
vec4 layeredBilinear(vec2 uv) {
    vec3 layer = texture(_AdditiveLayerTex, uv).rgb * _AdditiveLayerFactor.rgb;
    vec4 color = texture(_MainTex, uv);
    vec3 beyond = vec3(0.0);
    // Zero or one trip: only for a format that clamps (an unclamped one keeps every sum, and an
    // infinite texel would make the difference NaN), and only where the layer adds something
    // (a texel of such a format lies within its range already). Where the layer is black, as
    // most of an image with light shafts is, the four fetches are not needed (llvmpipe still
    // runs the body once under an empty mask; drivers that branch around it spare them).
    bool clamps = _AdditiveLayerRange.z > 0.0 && any(notEqual(layer, vec3(0.0)));
    for (int i = clamps ? 0 : 1; i < 1; ++i) {
        vec2 size = max(_MainTex_TexelSize.zw, vec2(1.0));
        vec2 p = uv * size - 0.5;
        vec2 f = fract(p);
        ivec2 i0 = ivec2(floor(p));
        ivec2 last = ivec2(size) - 1;
        ivec2 a = clamp(i0, ivec2(0), last);
        ivec2 b = clamp(i0 + 1, ivec2(0), last);
        vec3 s00 = texelFetch(_MainTex, a, 0).rgb + layer;
        vec3 s10 = texelFetch(_MainTex, ivec2(b.x, a.y), 0).rgb + layer;
        vec3 s01 = texelFetch(_MainTex, ivec2(a.x, b.y), 0).rgb + layer;
        vec3 s11 = texelFetch(_MainTex, b, 0).rgb + layer;
        float lo = _AdditiveLayerRange.x;
        float hi = _AdditiveLayerRange.y;
        vec3 e00 = s00 - clamp(s00, lo, hi);
        vec3 e10 = s10 - clamp(s10, lo, hi);
        vec3 e01 = s01 - clamp(s01, lo, hi);
        vec3 e11 = s11 - clamp(s11, lo, hi);
        beyond = mix(mix(e00, e10, f.x), mix(e01, e11, f.x), f.y);
    }
    return vec4(color.rgb + layer - beyond, color.a);
}

// Bilinear from four point fetches: the distorted modes point-sample the source.
vec4 manualBilinear(vec2 uv) {
    vec2 p = uv * _MainTex_TexelSize.zw - 0.5;
    vec2 f = fract(p);
    vec2 base = (floor(p) + 0.5) * _MainTex_TexelSize.xy;
    vec4 a = texture(_MainTex, base);
    vec4 b = texture(_MainTex, base + vec2(_MainTex_TexelSize.x, 0.0));
    vec4 c = texture(_MainTex, base + vec2(0.0, _MainTex_TexelSize.y));
    vec4 d = texture(_MainTex, base + _MainTex_TexelSize.xy);
    return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
}

// Four taps spread over the final pixel's footprint in the source, which the projection
// stretches differently across the image: the filter follows the distortion.
vec4 distortedBilinear(vec2 uv) {
    vec2 dx = dFdx(uv) * (0.5 * SubSampleDistance);
    vec2 dy = dFdy(uv) * (0.5 * SubSampleDistance);
    return 0.25 * (manualBilinear(uv + dx + dy) + manualBilinear(uv + dx - dy) +
                   manualBilinear(uv - dx + dy) + manualBilinear(uv - dx - dy));
}

// The same footprint with one point fetch per tap: four fetches instead of sixteen.
vec4 distortedBilinearFast(vec2 uv) {
    vec2 dx = dFdx(uv) * (0.5 * SubSampleDistance);
    vec2 dy = dFdy(uv) * (0.5 * SubSampleDistance);
    return 0.25 * (texture(_MainTex, uv + dx + dy) + texture(_MainTex, uv + dx - dy) +
                   texture(_MainTex, uv - dx + dy) + texture(_MainTex, uv - dx - dy));
}

// Four bilinear taps over a fixed box of SampleRatio source texels, whatever the distortion.
vec4 uniformBilinear(vec2 uv) {
    vec2 o = SampleSize.xy * (0.5 * SampleRatio * SubSampleDistance);
    return 0.25 * (texture(_MainTex, uv + vec2(o.x, o.y)) + texture(_MainTex, uv + vec2(o.x, -o.y)) +
                   texture(_MainTex, uv + vec2(-o.x, o.y)) + texture(_MainTex, uv + vec2(-o.x, -o.y)));
}
#endif
#ifdef LURK_FRAGMENT
// Where the painter drew the surface point's direction.
vec2 painterUV(out bool inFront) {
    inFront = v_painter.z > 0.0;
    return v_painter.xy / v_painter.z;
}
#endif

@pass 0
@ztest on
@zwrite on
@cull off
@vertex
void main() {
    vec4 painter = PainterViewProj * vec4(a_position, 1.0);
    v_painter = vec3(0.5 * (painter.xy + painter.w), painter.w);
    gl_Position = ObserverViewProj * vec4(a_position, 1.0);
}
@fragment
void main() {
    bool inFront;
    vec2 uv = painterUV(inFront);
    vec4 color = texture(_MainTex, uv);
    fragColor = inFront ? color : vec4(0.0, 0.0, 0.0, 1.0);
}

@pass 1
@ztest on
@zwrite on
@cull off
@vertex
void main() {
    vec4 painter = PainterViewProj * vec4(a_position, 1.0);
    v_painter = vec3(0.5 * (painter.xy + painter.w), painter.w);
    gl_Position = ObserverViewProj * vec4(a_position, 1.0);
}
@fragment
void main() {
    bool inFront;
    vec2 uv = painterUV(inFront);
    vec4 color = distortedBilinear(uv);
    fragColor = inFront ? color : vec4(0.0, 0.0, 0.0, 1.0);
}

@pass 2
@ztest on
@zwrite on
@cull off
@vertex
void main() {
    vec4 painter = PainterViewProj * vec4(a_position, 1.0);
    v_painter = vec3(0.5 * (painter.xy + painter.w), painter.w);
    gl_Position = ObserverViewProj * vec4(a_position, 1.0);
}
@fragment
void main() {
    bool inFront;
    vec2 uv = painterUV(inFront);
    vec4 color = distortedBilinearFast(uv);
    fragColor = inFront ? color : vec4(0.0, 0.0, 0.0, 1.0);
}

@pass 3
@ztest on
@zwrite on
@cull off
@vertex
void main() {
    vec4 painter = PainterViewProj * vec4(a_position, 1.0);
    v_painter = vec3(0.5 * (painter.xy + painter.w), painter.w);
    gl_Position = ObserverViewProj * vec4(a_position, 1.0);
}
@fragment
void main() {
    bool inFront;
    vec2 uv = painterUV(inFront);
    vec4 color = uniformBilinear(uv);
    fragColor = inFront ? color : vec4(0.0, 0.0, 0.0, 1.0);
}

@pass 4
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    vec4 painter = PainterViewProj * vec4(a_position, 1.0);
    v_painter = vec3(0.5 * (painter.xy + painter.w), painter.w);
    gl_Position = ObserverViewProj * vec4(a_position, 1.0);
}
@fragment
void main() {
    bool inFront;
    vec2 uv = painterUV(inFront);
    vec4 color = texture(_MainTex, uv);
    fragColor = inFront ? color : vec4(0.0, 0.0, 0.0, 1.0);
}

@pass 5
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    vec4 painter = PainterViewProj * vec4(a_position, 1.0);
    v_painter = vec3(0.5 * (painter.xy + painter.w), painter.w);
    gl_Position = ObserverViewProj * vec4(a_position, 1.0);
}
@fragment
void main() {
    bool inFront;
    vec2 uv = painterUV(inFront);
    vec4 color = distortedBilinear(uv);
    fragColor = inFront ? color : vec4(0.0, 0.0, 0.0, 1.0);
}

@pass 6
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    vec4 painter = PainterViewProj * vec4(a_position, 1.0);
    v_painter = vec3(0.5 * (painter.xy + painter.w), painter.w);
    gl_Position = ObserverViewProj * vec4(a_position, 1.0);
}
@fragment
void main() {
    bool inFront;
    vec2 uv = painterUV(inFront);
    vec4 color = distortedBilinearFast(uv);
    fragColor = inFront ? color : vec4(0.0, 0.0, 0.0, 1.0);
}

@pass 7
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    vec4 painter = PainterViewProj * vec4(a_position, 1.0);
    v_painter = vec3(0.5 * (painter.xy + painter.w), painter.w);
    gl_Position = ObserverViewProj * vec4(a_position, 1.0);
}
@fragment
void main() {
    bool inFront;
    vec2 uv = painterUV(inFront);
    vec4 color = uniformBilinear(uv);
    fragColor = inFront ? color : vec4(0.0, 0.0, 0.0, 1.0);
}

@pass 8
@ztest on
@zwrite on
@cull off
@vertex
void main() {
    vec4 painter = PainterViewProj * vec4(a_position, 1.0);
    v_painter = vec3(0.5 * (painter.xy + painter.w), painter.w);
    gl_Position = ObserverViewProj * vec4(a_position, 1.0);
}
@fragment
void main() {
    bool inFront;
    vec2 uv = painterUV(inFront);
    vec4 color = layeredBilinear(uv);
    fragColor = inFront ? color : vec4(0.0, 0.0, 0.0, 1.0);
}

@pass 9
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    vec4 painter = PainterViewProj * vec4(a_position, 1.0);
    v_painter = vec3(0.5 * (painter.xy + painter.w), painter.w);
    gl_Position = ObserverViewProj * vec4(a_position, 1.0);
}
@fragment
void main() {
    bool inFront;
    vec2 uv = painterUV(inFront);
    vec4 color = layeredBilinear(uv);
    fragColor = inFront ? color : vec4(0.0, 0.0, 0.0, 1.0);
}
