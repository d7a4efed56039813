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
@shader "Hidden/Orvix/StereoShapeProj"
@property Intensity vector 1 1 0 0
@property SampleRatio float 1
@property SampleSize vector 0 0 0 0
@property SampleAspect float 1
@property SubSampleDistance float 0.70721357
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
