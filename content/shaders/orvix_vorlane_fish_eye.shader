// The projection camera's built-in fisheye (VorlaneBuiltinFisheye): a full-screen quad whose
// texture look-up bends the perspective render into an equidistant fisheye. What depends on
// the settings alone (the angle k, tan k, the corner radius) comes from the vertex stage.
//   pass 0  plain sampling (point or bilinear, as the component set the source)
//   pass 1  distorted bilinear
//   pass 2  distorted bilinear, faster variant
//   pass 3  uniform bilinear
@shader "Hidden/Orvix/VorlaneFishEye"
@property Intensity vector 1 1 0 0
@property SampleRatio float 1
@property SampleSize vector 0 0 0 0
@property SampleAspect float 1
@property SubSampleDistance float 0.70721357
// "_MainTex" is no property: the component binds the source as a global for its draw.

@common
VARYING vec2 v_uv;
// (k, tan(k), rmax) of the fisheye below: the same for every pixel, so the vertex works them
// out and the fragment takes them unchanged (flat). Both stages run the same arithmetic on the
// same uniforms, so the values are those the fragment would compute, to the bit.
flat VARYING vec3 v_fisheye;
uniform vec4 Intensity;          // (intensity factor, intensity factor, 0, 0)
uniform float SampleAspect;      // source width / height
#ifdef LURK_VERTEX
vec3 fisheyeConstants() {
    float k = clamp(Intensity.x, 0.0, 1.0);
    return vec3(k, tan(k), length(vec2(SampleAspect, 1.0)));
}
#endif
#ifdef LURK_FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _MainTex_TexelSize;
uniform float SampleRatio;       // source texels per final pixel along x
uniform vec4 SampleSize;         // (1 / source width, 1 / source height, 0, 0)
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
// Equidistant fisheye from the perspective render: a point at radius r of the screen shows the
// direction at angle r / rmax * k from the axis, looked up where the perspective image has it
// (at tan of that angle). Corners map to corners; the centre is magnified by tan(k) / k.
vec2 fisheye(vec2 uv) {
    float k = v_fisheye.x;
    vec2 p = (uv - 0.5) * 2.0;
    p.x *= SampleAspect;
    float r = length(p);
    float rmax = v_fisheye.z;
    if (k > 0.001 && r > 0.0) p *= (tan(r / rmax * k) / v_fisheye.y * rmax) / r;
    p.x /= SampleAspect;
    return p * 0.5 + 0.5;
}
#endif

@pass 0
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    v_fisheye = fisheyeConstants();
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() {
    vec2 uv = fisheye(v_uv);
    fragColor = texture(_MainTex, uv);
}

@pass 1
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    v_fisheye = fisheyeConstants();
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() {
    vec2 uv = fisheye(v_uv);
    fragColor = distortedBilinear(uv);
}

@pass 2
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    v_fisheye = fisheyeConstants();
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() {
    vec2 uv = fisheye(v_uv);
    fragColor = distortedBilinearFast(uv);
}

@pass 3
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    v_fisheye = fisheyeConstants();
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() {
    vec2 uv = fisheye(v_uv);
    fragColor = uniformBilinear(uv);
}
